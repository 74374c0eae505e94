#pragma once

#include "Models/AttachedFile.h"
#include "Theme/AppTheme.h"

#include <QWidget>

class QLabel;
class QToolButton;

// One pending attachment above the prompt field: an icon by type (image, PDF, office document,
// other), the file name on one line and a remove button, on a capsule. Shows no size or preview.
class AttachmentChip : public QWidget {
    Q_OBJECT
public:
    explicit AttachmentChip(const AttachedFile& file, QWidget* parent = nullptr);

    const QString& attachmentID() const { return m_file.id; }
    // The icon's symbol: "photo", "doc.richtext", "doc.badge.gearshape" or "doc".
    QString symbol() const { return m_file.icon(); }

    void setFile(const AttachedFile& file);
    void restyle(const AppTheme& theme);

Q_SIGNALS:
    void removeRequested(const QString& attachmentID);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AttachedFile m_file;
    QColor m_fill;
    QLabel* m_icon;
    QLabel* m_name;
    QToolButton* m_remove;
};
