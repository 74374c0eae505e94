#pragma once

#include "Models/SidebarSessionGroups.h"
#include "Theme/AppTheme.h"

#include <QHash>
#include <QScrollArea>

#include <optional>

class QLabel;
class QVBoxLayout;
class SidebarChatRow;
class WelcomeSpinner;

// The chat list of the sidebar: a section per date group (its heading, then one row per chat), or,
// while there are no chats, the one empty-state line. Rows are kept per chat id and moved,
// updated, added or removed in place. The list keeps no selection of its own: the highlight is
// what `setSelectedID` says, and a click or an arrow key only reports the row it reached. The
// highlighted row's menu opens from the keyboard too (the menu key, Shift+F10), since the rows
// themselves take no focus.
class SidebarChatList : public QScrollArea {
    Q_OBJECT
public:
    explicit SidebarChatList(QWidget* parent = nullptr);

    struct Row {
        QString title;
        QString folderName;
    };
    // `rows` holds what each listed chat shows, by id.
    void showGroups(const QList<SidebarSessionGroup>& groups, const QHash<QString, Row>& rows, const AppTheme& theme);
    // No chats: a spinner beside `text` while `loading`, else `text` alone.
    void showEmpty(const QString& text, bool loading, const AppTheme& theme);
    void setSelectedID(const std::optional<QString>& id);

    SidebarChatRow* row(const QString& id) const { return m_rows.value(id); }
    // The chat ids in display order.
    QStringList rowOrder() const;
    // The section headings in display order.
    QStringList headings() const;

Q_SIGNALS:
    void rowChosen(const QString& id);
    // `byKeyboard`: the menu key or Shift+F10, so the menu starts with its first item active.
    void menuRequested(const QString& id, const QPoint& globalPosition, bool byKeyboard);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QLabel* heading(const QString& title, const AppTheme& theme);
    void arrange(const QList<QWidget*>& order);
    // The highlighted row's menu, under the row; false when no row is highlighted.
    bool requestMenuOfSelectedRow();

    QWidget* m_content;
    QVBoxLayout* m_layout;
    QWidget* m_empty;
    WelcomeSpinner* m_spinner;
    QLabel* m_emptyText;
    QHash<QString, QLabel*> m_headings;
    QHash<QString, SidebarChatRow*> m_rows;
    std::optional<QString> m_selected;
};
