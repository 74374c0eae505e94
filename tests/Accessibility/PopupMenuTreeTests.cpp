// The sidebar's chat menu and the tool card's chevron as a screen reader finds them: walked over the
// AT-SPI bus from the registry, through Qt's bridge, with the menu opened from the keyboard.

#include "AtSpiTree.h"
#include "PrivateDesktop.h"

#include "App/ViewTestSupport.h"
#include "Chat/ToolCallCard.h"
#include "Sidebar/AppSidebar.h"
#include "Sidebar/SidebarChatList.h"
#include "Theme/UiContext.h"

#include <QApplication>
#include <QDBusError>
#include <QHBoxLayout>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace popup_menu_tree_tests {

namespace {

// Bounds for conditions, far above what they need on an idle machine (a walk takes well under a second).
constexpr int startBoundMs = 120'000;
constexpr int readBoundMs = 120'000;

// Runs `read` (blocking AT-SPI calls) on a thread of its own while this thread's event loop lets
// the bridge answer.
template <class Read>
auto offGuiThread(Read read)
{
    auto result = std::async(std::launch::async, std::move(read));
    const bool done = QTest::qWaitFor(
        [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, readBoundMs);
    EXPECT_TRUE(done) << "the accessibility tree did not answer in time";
    // Every call inside is bounded, so this ends even when the wait above gave up.
    while (result.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        QCoreApplication::processEvents();
    return result.get();
}

OCSession chat(const QString& id, const QString& title)
{
    OCSession session{id, title};
    session.time = OCTime{double(QDateTime::currentMSecsSinceEpoch()), std::nullopt};
    session.directory = QStringLiteral("/tmp/work/site");
    return session;
}

OCMessagePart shellCallWithOutput()
{
    OCMessagePart part;
    part.id = QStringLiteral("part-1");
    part.type = QStringLiteral("tool");
    part.tool = QStringLiteral("bash");
    OCToolState state;
    state.status = QStringLiteral("completed");
    OCToolInput input;
    input.command = QStringLiteral("ls");
    state.input = input;
    state.output = QStringLiteral("README.md\n");
    part.toolState = state;
    return part;
}

const AtSpi::Node* find(const AtSpi::Node& tree, const QList<uint>& roles, const QString& name)
{
    for (const AtSpi::Node* node : tree.all())
        if (roles.contains(node->role) && node->name == name)
            return node;
    return nullptr;
}

class ScreenReaderTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrivateDesktop* desktop = PrivateDesktop::current;
        ASSERT_TRUE(desktop && desktop->ready()) << (desktop ? desktop->error() : QStringLiteral("no desktop")).toStdString();
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));

        // The launcher owns its name on the session bus a moment after it starts.
        QString address;
        (void)QTest::qWaitFor([&] { return !(address = AtSpi::busAddress(QDBusConnection::sessionBus())).isEmpty(); },
                        startBoundMs);
        ASSERT_FALSE(address.isEmpty()) << "the accessibility bus never answered on the session bus";
        bus = QDBusConnection::connectToBus(address, QStringLiteral("quelt-screen-reader"));
        ASSERT_TRUE(bus.isConnected()) << bus.lastError().message().toStdString();
    }

    // The window a desktop would show: the sidebar with one chat, open, and a tool card with details.
    void showWindow(AppLanguage language)
    {
        context.setLanguage(language);
        window = std::make_unique<QWidget>();
        auto* row = new QHBoxLayout(window.get());
        sidebar = new AppSidebar(recording.store, context);
        card = new ToolCallCard(shellCallWithOutput(), false, QStringLiteral("/tmp/work/site"), context);
        row->addWidget(sidebar);
        row->addWidget(card, 1);
        recording.setState([](AppFeature::State& s) {
            s.workspacePath = QStringLiteral("/tmp/work/site");
            s.sessions = {chat(QStringLiteral("c1"), QStringLiteral("Fix the header"))};
            s.sidecarReady = true;
            s.selection = AppFeature::Selection::chat(QStringLiteral("c1"));
        });
        window->resize(900, 500);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), startBoundMs));
    }

    // The app's tree once the registry lists the app (the bridge registers asynchronously).
    std::optional<AtSpi::Node> tree()
    {
        std::optional<AtSpi::Node> found;
        const QString name = QCoreApplication::applicationName();
        (void)QTest::qWaitFor([&] { return (found = offGuiThread([this, name] { return AtSpi::application(bus, name); })).has_value(); },
                        startBoundMs);
        return found;
    }

    // The highlighted row's menu, opened with `key` in the chat list as a keyboard user does.
    QMenu* openMenu(Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        SidebarChatList* list = sidebar->chatList();
        list->setFocus();
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == list; }, startBoundMs));
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        QMenu* menu = sidebar->rowMenu();
        EXPECT_TRUE(menu && QTest::qWaitFor([&] { return menu->isVisible(); }, startBoundMs));
        return menu;
    }

    RecordingStore recording;
    UiContext context;
    std::unique_ptr<QWidget> window;
    AppSidebar* sidebar = nullptr;
    ToolCallCard* card = nullptr;
    QDBusConnection bus{QString()};
};

} // namespace

// Russian first, the interface's own language; then English, after the first menu has closed.
TEST_F(ScreenReaderTreeTest, TheChatMenuOpenedFromTheKeyboardIsInTheTreeWithItsNameAndItem)
{
    showWindow(AppLanguage::ru);
    const std::optional<AtSpi::Node> before = tree();
    ASSERT_TRUE(before.has_value()) << "the registry never listed the app";
    EXPECT_EQ(find(*before, {AtSpi::PopupMenu, AtSpi::Menu}, QString::fromUtf8("Действия с чатом")), nullptr)
        << "a menu is listed before it opens";

    // The chevron is a button a screen reader can name: the card starts open when it has details.
    const QString chevron = QString::fromUtf8(card->isExpanded() ? "Скрыть подробности" : "Показать подробности");
    EXPECT_NE(find(*before, {AtSpi::PushButton}, chevron), nullptr) << before->dump().toStdString();

    struct Opening {
        AppLanguage language;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* menuName;
        const char* itemName;
    };
    for (const Opening& opening : {Opening{AppLanguage::ru, Qt::Key_F10, Qt::ShiftModifier, "Действия с чатом", "Удалить"},
                                   Opening{AppLanguage::en, Qt::Key_Menu, Qt::NoModifier, "Chat actions", "Delete"}}) {
        SCOPED_TRACE(opening.menuName);
        context.setLanguage(opening.language);
        QMenu* menu = openMenu(opening.key, opening.modifiers);
        ASSERT_NE(menu, nullptr);

        const std::optional<AtSpi::Node> open = tree();
        ASSERT_TRUE(open.has_value());
        const AtSpi::Node* shown = find(*open, {AtSpi::PopupMenu, AtSpi::Menu}, QString::fromUtf8(opening.menuName));
        ASSERT_NE(shown, nullptr) << "the open menu is not in the tree:\n" << open->dump().toStdString();
        EXPECT_NE(find(*shown, {AtSpi::MenuItem}, QString::fromUtf8(opening.itemName)), nullptr)
            << shown->dump().toStdString();

        QTest::keyClick(menu, Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sidebar->rowMenu() || !sidebar->rowMenu()->isVisible(); }, startBoundMs));
        const std::optional<AtSpi::Node> closed = tree();
        ASSERT_TRUE(closed.has_value());
        EXPECT_EQ(find(*closed, {AtSpi::PopupMenu, AtSpi::Menu}, QString::fromUtf8(opening.menuName)), nullptr)
            << "the closed menu is still listed:\n" << closed->dump().toStdString();
        EXPECT_TRUE(recording.sentOf<AppFeature::actions::RequestDeleteChat>().empty());
    }
}

} // namespace popup_menu_tree_tests
