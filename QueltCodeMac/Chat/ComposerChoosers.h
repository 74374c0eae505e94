#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QWidget;

// The file and folder panels the composers open, injected so that tests never meet a modal dialog.
struct ComposerChoosers {
    // Several files (images, PDFs, office documents, text, JSON, anything); empty when cancelled.
    std::function<QList<QUrl>(QWidget* parent, const QString& message)> chooseFiles;
    // One folder (new folders allowed); none when cancelled.
    std::function<std::optional<QString>(QWidget* parent, const QString& message)> chooseFolder;

    static ComposerChoosers live();
};
