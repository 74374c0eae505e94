#pragma once

#include "Shell/AppStore.h"

#include <QDateTime>
#include <QPointer>
#include <QTimeZone>
#include <QWidget>

#include <functional>
#include <optional>

class QMenu;
class SidebarChatList;
class SidebarHeader;
class SidebarPlusButton;
class UiContext;

// What the sidebar is given besides the store; an empty member takes the live default.
struct AppSidebarDependencies {
    // The folder panel (new folders allowed); none when cancelled.
    std::function<std::optional<QString>(QWidget* parent, const QString& message)> chooseFolder;
    // The clock and time zone the date groups are made with.
    std::function<QDateTime()> now;
    std::function<QTimeZone()> timeZone;
};

// The left column of the main window: the "Chats" header with its new-chat button (also Ctrl+N),
// then every known chat of every project folder in date groups, each row with its title and its
// folder's name. It holds no state: the list, the highlight and the empty state follow the store.
// A click (or an arrow key) on a chat other than the open one sends `selectChat`; the row's menu
// (right click, or the menu key / Shift+F10 on the highlighted row) sends `requestDeleteChat`; the new-chat button only asks for a project folder and sends
// `openLocalProject` with it, so the welcome screen starts the chat there.
class AppSidebar : public QWidget {
    Q_OBJECT
public:
    AppSidebar(AppStore& store, UiContext& context, AppSidebarDependencies dependencies = {},
               QWidget* parent = nullptr);

    SidebarChatList* chatList() const { return m_list; }
    SidebarHeader* header() const { return m_header; }
    // The menu of the last row asked for one (null before that).
    QMenu* rowMenu() const;

    void chooseProjectFolder();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showChats();
    void chooseChat(const QString& id);
    void showMenu(const QString& id, const QPoint& globalPosition, bool byKeyboard);
    void retranslate();
    void restyle();

    AppStore& m_store;
    UiContext& m_context;
    AppSidebarDependencies m_dependencies;
    SidebarPlusButton* m_plus;
    SidebarHeader* m_header;
    SidebarChatList* m_list;
    QPointer<QMenu> m_menu; // deletes itself once closed
};
