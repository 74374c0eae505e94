#pragma once

#include "Models/AppLanguage.h"
#include "Models/OCFileNode.h"
#include "Theme/AppTheme.h"

#include <QAbstractButton>

class QLabel;

// One entry of a folder listing: its symbol (a filled folder for a directory, else by extension),
// its name, then the size of a file or a chevron for a directory. The whole row is the button; a
// selected file is highlighted. Its object name is "file-row-" followed by the entry's path.
class FileRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit FileRow(const QString& path, QWidget* parent = nullptr);

    void present(const OCFileNode& node, AppLanguage language, const AppTheme& theme);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

    const OCFileNode& node() const { return m_node; }
    QString nameText() const;
    QString sizeText() const;
    QString symbol() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

Q_SIGNALS:
    void menuRequested(const QPoint& globalPosition);

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    OCFileNode m_node;
    QLabel* m_icon;
    QLabel* m_name;
    QLabel* m_size;
    QLabel* m_chevron;
    QColor m_selectedFill;
    bool m_selected = false;
};
