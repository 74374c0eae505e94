#pragma once

#include "Theme/AppTheme.h"

#include <QAbstractButton>

class ComposerElidedLabel;
class QLabel;

// The welcome composer's project chip ("project-folder-chip"): a capsule button with a folder
// symbol ("folder.badge.plus" while no folder is chosen), the folder's name (shortened in the
// middle) and a chevron; the tooltip is the whole path. Clicking it opens the folder panel.
class WelcomeFolderChip : public QAbstractButton {
    Q_OBJECT
public:
    explicit WelcomeFolderChip(QWidget* parent = nullptr);

    // `label` is the folder name or the open-folder text; `tooltip` the path or the panel's message.
    void present(bool hasFolder, const QString& label, const QString& tooltip, const AppTheme& theme);
    QString label() const;
    QString symbol() const { return m_symbol; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_icon;
    ComposerElidedLabel* m_name;
    QLabel* m_chevron;
    QColor m_fill;
    QString m_symbol;
};
