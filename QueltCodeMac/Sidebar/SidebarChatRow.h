#pragma once

#include "Theme/AppTheme.h"

#include <QAbstractButton>

class ComposerElidedLabel;
class QLabel;

// One chat of the sidebar: its title on one line (shortened at the end) and, under it, a laptop
// symbol with the name of the chat's project folder. The whole row takes the click; a selected
// row is highlighted, its folder line kept readable on the highlight. Its object name is "chat-row-" followed by the chat's id.
class SidebarChatRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit SidebarChatRow(QString sessionID, QWidget* parent = nullptr);

    const QString& sessionID() const { return m_sessionID; }
    void present(const QString& title, const QString& folderName, const AppTheme& theme);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

    QString title() const;
    QString folderName() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void menuRequested(const QPoint& globalPosition);

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void showFolderColor();

    QString m_sessionID;
    ComposerElidedLabel* m_title;
    QLabel* m_laptop;
    ComposerElidedLabel* m_folder;
    QColor m_selectedFill;
    QColor m_hoverFill;
    QColor m_folderColor;
    QColor m_selectedFolderColor;
    QColor m_shownFolderColor;
    bool m_selected = false;
    bool m_hovered = false;
};
