/*
 * Draws the chat list from store state and turns user actions into store actions. The constructor
 * fills empty dependencies with live ones, lays out the header and the list, and watches two parts
 * of the state. The sessions together with the ready flag redraw the list through showChats, and
 * the active session id moves the highlight. Language and theme changes redraw the header and the
 * list too, since row titles, group names and colours depend on them.
 */
#include "AppSidebar.h"

#include "SidebarChatList.h"
#include "SidebarHeader.h"
#include "SidebarPlusButton.h"
#include "SidebarTexts.h"

#include "Chat/ComposerChoosers.h"
#include "Icons/IconRegistry.h"
#include "Models/PathText.h"
#include "Theme/UiContext.h"

#include <QMenu>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

AppSidebar::AppSidebar(AppStore& store, UiContext& context, AppSidebarDependencies dependencies, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_context(context)
    , m_dependencies(std::move(dependencies))
    , m_plus(new SidebarPlusButton)
    , m_header(new SidebarHeader(m_plus, this))
    , m_list(new SidebarChatList(this))
{
    setObjectName(QStringLiteral("app-sidebar"));
    if (!m_dependencies.chooseFolder)
        m_dependencies.chooseFolder = ComposerChoosers::live().chooseFolder;
    if (!m_dependencies.now)
        m_dependencies.now = [] { return QDateTime::currentDateTime(); };
    if (!m_dependencies.timeZone)
        m_dependencies.timeZone = [] { return QTimeZone::systemTimeZone(); };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(m_list, 1);

    connect(m_plus, &QAbstractButton::clicked, this, &AppSidebar::chooseProjectFolder);
    auto* newChat = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), this);
    newChat->setObjectName(QStringLiteral("sidebar-new-chat-shortcut"));
    // Window-wide, so Ctrl+N works wherever focus is in the main window.
    newChat->setContext(Qt::WindowShortcut);
    connect(newChat, &QShortcut::activated, this, &AppSidebar::chooseProjectFolder);
    connect(m_list, &SidebarChatList::rowChosen, this, &AppSidebar::chooseChat);
    connect(m_list, &SidebarChatList::menuRequested, this, &AppSidebar::showMenu);

    connect(&context, &UiContext::languageChanged, this, [this] {
        retranslate();
        showChats();
    });
    connect(&context, &UiContext::themeChanged, this, [this] {
        restyle();
        showChats();
    });
    retranslate();
    restyle();

    store.observe(
        this, [](const AppFeature::State& s) { return std::pair{s.allSessions(), s.sidecarReady}; },
        [this](const auto&) { showChats(); });
    store.observe(
        this, [](const AppFeature::State& s) { return s.activeSessionID(); },
        [this](const std::optional<QString>& id) { m_list->setSelectedID(id); });
}

void AppSidebar::chooseProjectFolder()
{
    const auto folder = m_dependencies.chooseFolder(window(), SidebarTexts::chooseProjectFolder(m_context.language()));
    // A cancelled panel gives no folder, and nothing is sent.
    if (folder)
        m_store.send(AppFeature::actions::OpenLocalProject{.path = *folder});
}

void AppSidebar::showChats()
{
    const AppFeature::State& state = m_store.state();
    const AppLanguage language = m_context.language();
    const AppTheme& theme = m_context.theme();
    const QList<AppFeature::SessionWithLocation> entries = state.allSessions();
    // With no chats, the list shows the loading text until the sidecar is ready and the no-chats
    // text after that. The flag passed along is true only while still loading.
    if (entries.isEmpty()) {
        const bool ready = state.sidecarReady;
        m_list->showEmpty(ready ? SidebarTexts::noChatsYet(language) : SidebarTexts::loading(language), !ready, theme);
        return;
    }
    QList<OCSession> sessions;
    QHash<QString, SidebarChatList::Row> rows;
    for (const auto& entry : entries) {
        // Every entry goes to the grouping, but a row's title and folder come from the first entry
        // with that id. A chat without a title shows the new-chat text.
        sessions << entry.session;
        if (rows.contains(entry.session.id))
            continue; // the first entry of an id is the chat's
        rows.insert(entry.session.id, {entry.session.title.value_or(SidebarTexts::newChat(language)),
                                       pathText::lastComponent(entry.location.path)});
    }
    // Groups are built from the injected clock and time zone, so tests can fix the moment the
    // dates are judged against.
    m_list->showGroups(
        SidebarSessionGroups::resolve(sessions, language, m_dependencies.now(), m_dependencies.timeZone()), rows, theme);
}

QMenu* AppSidebar::rowMenu() const
{
    return m_menu;
}

void AppSidebar::chooseChat(const QString& id)
{
    // Choosing the chat that is already open sends nothing.
    if (m_store.state().activeSessionID() == id)
        return;
    m_store.send(AppFeature::actions::SelectChat{.sessionID = id});
}

void AppSidebar::showMenu(const QString& id, const QPoint& globalPosition, bool byKeyboard)
{
    // An older menu still open is deleted later, and m_menu then points to the new one.
    // WA_DeleteOnClose frees each menu once it closes, which nulls the guarded pointer.
    if (m_menu)
        m_menu->deleteLater();
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("sidebar-chat-menu"));
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    m_menu->setAccessibleName(SidebarTexts::chatMenu(m_context.language()));
    QAction* remove = m_menu->addAction(SidebarTexts::deleteChat(m_context.language()));
    remove->setObjectName(QStringLiteral("sidebar-delete-chat"));
    IconRegistry::apply(remove, QStringLiteral("trash"), QColor(255, 69, 58), 14);
    // The id is captured by value, so the action asks to delete the chat the menu was opened for,
    // even if the list has changed since.
    connect(remove, &QAction::triggered, this,
            [this, id] { m_store.send(AppFeature::actions::RequestDeleteChat{.sessionID = id}); });
    m_menu->popup(globalPosition);
    // From the keyboard its item starts active, so Return picks it.
    if (byKeyboard)
        m_menu->setActiveAction(remove);
}

void AppSidebar::retranslate()
{
    const AppLanguage language = m_context.language();
    // Both retranslate and restyle redraw the header with the current language and theme, leaving
    // its second text empty.
    m_header->present(SidebarTexts::chats(language), QString(), m_context.theme());
    m_plus->setToolTip(SidebarTexts::newChat(language));
    m_plus->setAccessibleName(SidebarTexts::newChat(language));
}

void AppSidebar::restyle()
{
    m_header->present(SidebarTexts::chats(m_context.language()), QString(), m_context.theme());
    m_plus->restyle(m_context.theme());
    update();
}

void AppSidebar::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), m_context.theme().backgroundPanel.qColor());
}
