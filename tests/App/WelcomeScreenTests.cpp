// The welcome screen, offscreen against a recording store.

#include "ComposerTestSupport.h"
#include "WidgetScreenshot.h"

#include "Chat/ComposerStyle.h"
#include "Chat/ComposerTextEdit.h"
#include "Chat/WelcomeBubble.h"
#include "Chat/WelcomeFolderChip.h"
#include "Chat/WelcomePendingRow.h"
#include "Chat/WelcomeScreen.h"
#include "Icons/IconRegistry.h"
#include "Theme/UiContext.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <cstdlib>

#include <gtest/gtest.h>

namespace welcome_screen_tests {

using namespace AppFeature::actions;
using composertest::userMessage;

namespace {

// Drives the welcome screen offscreen through a RecordingStore whose respond hook applies composer
// actions, so typing reaches chatDraft while sends, folder openings and chat selections are only
// recorded. Each fixture test builds the screen with make(), puts the store into a chosen state
// with setState, then types or clicks and checks widgets found by object name against the actions
// recorded. The folder chooser given to the screen logs its message and returns whatever
// chosenFolder holds at that moment. Helper builders make sessions and prompt requests for the
// list of chats waiting for input. A separate test grabs a pending row's badge and counts its
// pixels to check its colour.
OCSession session(const QString& id, std::optional<QString> title, double created)
{
    OCSession s;
    s.id = id;
    s.title = std::move(title);
    s.time = OCTime{created, std::nullopt};
    s.directory = QStringLiteral("/srv/shop");
    return s;
}

// A bash permission request; the pending-input tests vary only its id and the session it belongs
// to.
OCPermissionRequest permission(const QString& id, const QString& sessionID)
{
    OCPermissionRequest request;
    request.id = id;
    request.sessionID = sessionID;
    request.permission = QStringLiteral("bash");
    return request;
}

// A question request carrying only an id and a session, enough to count as a pending prompt.
OCQuestionRequest question(const QString& id, const QString& sessionID)
{
    OCQuestionRequest request;
    request.id = id;
    request.sessionID = sessionID;
    return request;
}

// Fixture: SetUp gives respond to composertest::applyComposerActions, so actions sent by the
// composer can change the state, as the typing test shows with chatDraft.
class WelcomeScreenTest : public ::testing::Test {
protected:
    void SetUp() override { recording.respond = composertest::applyComposerActions; }

    // Builds and shows the screen at 900×700 with the fixture's store and context. The chooser
    // appends each message it is shown to panelMessages and returns chosenFolder, which starts
    // empty, so a click before a test sets it acts as a cancel.
    WelcomeScreen& make()
    {
        ComposerChoosers choosers;
        choosers.chooseFolder = [this](QWidget*, const QString& message) {
            panelMessages << message;
            return chosenFolder;
        };
        screen = std::make_unique<WelcomeScreen>(recording.store, context, choosers);
        screen->resize(900, 700);
        screen->show();
        return *screen;
    }

    ComposerTextEdit* input() const
    {
        return screen->findChild<ComposerTextEdit*>(QStringLiteral("welcome-chat-input"));
    }
    QToolButton* sendButton() const
    {
        return screen->findChild<QToolButton*>(QStringLiteral("welcome-chat-send-button"));
    }
    WelcomeFolderChip* chip() const { return screen->findChild<WelcomeFolderChip*>(QStringLiteral("project-folder-chip")); }
    // Returns false both when no child has that name and when it exists but is hidden; the tests
    // do not tell those apart.
    bool visible(const char* name) const
    {
        auto* widget = screen->findChild<QWidget*>(QString::fromLatin1(name));
        return widget && widget->isVisible();
    }
    // findChildren also returns rows that are hidden, so only visible ones are kept.
    QList<WelcomePendingRow*> rows() const
    {
        QList<WelcomePendingRow*> shown;
        for (auto* row : screen->findChildren<WelcomePendingRow*>())
            if (row->isVisible())
                shown << row;
        return shown;
    }
    // Counts only SendChatDraft among everything recorded.
    std::size_t sends() const { return recording.sentOf<SendChatDraft>().size(); }

    RecordingStore recording;
    UiContext context;
    std::optional<QString> chosenFolder;
    QStringList panelMessages;
    std::unique_ptr<WelcomeScreen> screen;
};

} // namespace

// Each case sets the state, presses Return and clicks Send, then checks how many sends were
// recorded, the starting banner and the open-folder button.
TEST_F(WelcomeScreenTest, SendIsEnabledOnlyWithTextAFolderAndAReadyEngineButReturnIsNeverIgnored)
{
    // Return with a prompt always reaches the reducer, which refuses a send while no folder is chosen
    // or the engine is starting with a banner that says so.
    struct Case {
        const char* name;
        QString draft;
        QString folder;
        bool ready;
        bool starting;
        bool canSend;
        bool returnSends;
    } cases[] = {
        {"all there", QStringLiteral("build a shop"), QStringLiteral("/srv/shop"), true, false, true, true},
        {"blank text", QStringLiteral("  \n "), QStringLiteral("/srv/shop"), true, false, false, false},
        {"no folder", QStringLiteral("build a shop"), QString(), true, false, false, true},
        {"engine starting", QStringLiteral("build a shop"), QStringLiteral("/srv/shop"), false, true, false, true},
        // A start that failed or was given up: no claim that one is under way.
        {"engine not starting", QStringLiteral("build a shop"), QStringLiteral("/srv/shop"), false, false, false, true},
    };
    make();
    for (const Case& c : cases) {
        // All four fields are set on every pass, so no case inherits state from the one before;
        // respond leaves the draft as is after a send.
        recording.setState([&](AppFeature::State& s) {
            s.chatDraft = c.draft;
            s.workspacePath = c.folder;
            s.sidecarReady = c.ready;
            s.sidecarStarting = c.starting;
        });
        EXPECT_EQ(sendButton()->isEnabled(), c.canSend) << c.name;
        const std::size_t before = sends();
        QTest::keyClick(input(), Qt::Key_Return);
        QTest::mouseClick(sendButton(), Qt::LeftButton);
        // Return adds one send unless the text is blank, and the click adds one more only when the
        // button is enabled. For example, "no folder" gives before + 1 + 0, and "blank text" gives
        // before + 0 + 0.
        EXPECT_EQ(sends(), before + (c.returnSends ? 1 : 0) + (c.canSend ? 1 : 0)) << c.name;
        // The banner follows sidecarStarting alone, so a failed start with ready false shows no
        // banner.
        EXPECT_EQ(visible("welcome-engine-starting"), c.starting) << c.name;
        // The open-folder button shows only while no workspace path is set.
        EXPECT_EQ(visible("welcome-open-folder-button"), c.folder.isEmpty()) << c.name;
    }
}

TEST_F(WelcomeScreenTest, TypingUpdatesTheDraftAndShiftReturnBreaksTheLine)
{
    // A folder and a ready engine are set so that a plain Return at the end counts as a send.
    make();
    recording.setState([](AppFeature::State& s) {
        s.workspacePath = QStringLiteral("/srv/shop");
        s.sidecarReady = true;
    });
    QTest::keyClicks(input(), QStringLiteral("one"));
    // Shift+Return inserts a line break instead of sending, hence the draft "one\ntwo" and zero
    // sends.
    QTest::keyClick(input(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(input(), QStringLiteral("two"));
    EXPECT_EQ(recording.store.state().chatDraft, QStringLiteral("one\ntwo"));
    EXPECT_EQ(sends(), 0u);
    // Home goes to the start of the second line, so X lands after "one\n", at offset 4.
    QTest::keyClick(input(), Qt::Key_Home);
    QTest::keyClicks(input(), QStringLiteral("X"));
    EXPECT_EQ(input()->toPlainText(), QStringLiteral("one\nXtwo"));
    // The cursor is at 5, just after X, which shows that the draft coming back through the store
    // did not move the cursor to the end.
    EXPECT_EQ(input()->textCursor().position(), 5);
    QTest::keyClick(input(), Qt::Key_Return);
    EXPECT_EQ(sends(), 1u);
}

TEST_F(WelcomeScreenTest, TheFolderPanelOpensFromTheButtonAndTheChip)
{
    make();
    EXPECT_EQ(chip()->symbol(), QStringLiteral("folder.badge.plus"));
    EXPECT_EQ(chip()->label(), QStringLiteral("Open Project Folder"));
    EXPECT_EQ(chip()->toolTip(), QStringLiteral("Choose project folder"));
    // Image of the screen with no folder chosen yet.
    saveScreenshot(screen.get(), QStringLiteral("welcome-starting"));

    // Cancelled: nothing.
    QTest::mouseClick(screen->findChild<QPushButton*>(QStringLiteral("welcome-open-folder-button")), Qt::LeftButton);
    // chosenFolder is still empty, so the chooser returns nothing and no OpenLocalProject is sent.
    EXPECT_TRUE(recording.sentOf<OpenLocalProject>().empty());

    chosenFolder = QStringLiteral("/srv/shop");
    QTest::mouseClick(chip(), Qt::LeftButton);
    ASSERT_EQ(recording.sentOf<OpenLocalProject>().size(), 1u);
    EXPECT_EQ(recording.sentOf<OpenLocalProject>()[0].path, QStringLiteral("/srv/shop"));
    // The button and the chip ask with the same message, so it is logged twice: once for the
    // cancelled click and once for this one.
    EXPECT_EQ(panelMessages, (QStringList{QStringLiteral("Choose project folder"), QStringLiteral("Choose project folder")}));

    // With a trailing slash the label is still the last folder name, "shop", and the tooltip keeps
    // the path exactly as set.
    recording.setState([](AppFeature::State& s) { s.workspacePath = QStringLiteral("/srv/shop/"); });
    EXPECT_EQ(chip()->symbol(), QStringLiteral("folder"));
    EXPECT_EQ(chip()->label(), QStringLiteral("shop"));
    EXPECT_EQ(chip()->toolTip(), QStringLiteral("/srv/shop/"));
    EXPECT_FALSE(visible("welcome-open-folder-button"));

    // The language is switched first; clearing the folder then shows the empty chip in Russian.
    context.setLanguage(AppLanguage::ru);
    recording.setState([](AppFeature::State& s) { s.workspacePath.clear(); });
    EXPECT_EQ(chip()->label(), QStringLiteral("Открыть папку проекта"));
    EXPECT_EQ(chip()->toolTip(), QStringLiteral("Выберите папку проекта"));
}

TEST_F(WelcomeScreenTest, ChatsWaitingForInputShowOneRowEach)
{
    make();
    recording.setState([](AppFeature::State& s) {
        s.workspacePath = QStringLiteral("/srv/shop");
        s.sidecarReady = true;
        // Creation times 100 to 400 decide the row order. s-idle has no prompts, so it gets no
        // row; s-new's title is an empty string and s-old's is missing.
        s.sessions = {session(QStringLiteral("s-old"), std::nullopt, 100), session(QStringLiteral("s-new"), QString(), 300),
                      session(QStringLiteral("s-mid"), QStringLiteral("Fix the cart"), 200),
                      session(QStringLiteral("s-idle"), QStringLiteral("Idle"), 400)};
        // Every chat's prompts, whichever chat was open when they were asked.
        s.pendingPrompts = {
            {QStringLiteral("s-mid"),
             {s.workspacePath,
              {permission(QStringLiteral("p1"), QStringLiteral("s-mid")), permission(QStringLiteral("p2"), QStringLiteral("s-mid"))},
              {question(QStringLiteral("q1"), QStringLiteral("s-mid"))}}},
            {QStringLiteral("s-old"), {s.workspacePath, {permission(QStringLiteral("p3"), QStringLiteral("s-old"))}, {}}},
            {QStringLiteral("s-unknown"), {s.workspacePath, {permission(QStringLiteral("p4"), QStringLiteral("s-unknown"))}, {}}},
            {QStringLiteral("s-new"), {s.workspacePath, {}, {question(QStringLiteral("q2"), QStringLiteral("s-new"))}}}};
    });
    // Three rows: s-unknown has prompts but no session in the list, so it is left out.
    const QList<WelcomePendingRow*> shown = rows();
    ASSERT_EQ(shown.size(), 3);
    QStringList order;
    for (auto* row : screen->findChild<QWidget*>(QStringLiteral("welcome-pending-section"))->findChildren<WelcomePendingRow*>())
        order << row->sessionID();
    QStringList byPosition = order;
    // Sorting by y gives the on-screen order, which the order of the children need not follow.
    std::sort(byPosition.begin(), byPosition.end(), [&](const QString& a, const QString& b) {
        auto* ra = screen->findChild<WelcomePendingRow*>(QStringLiteral("welcome-pending-row-") + a);
        auto* rb = screen->findChild<WelcomePendingRow*>(QStringLiteral("welcome-pending-row-") + b);
        return ra->y() < rb->y();
    });
    // Newest first by creation time: s-new (300), then s-mid (200), then s-old (100).
    EXPECT_EQ(byPosition, (QStringList{QStringLiteral("s-new"), QStringLiteral("s-mid"), QStringLiteral("s-old")}));
    auto titleOf = [&](const char* id) {
        return screen->findChild<WelcomePendingRow*>(QStringLiteral("welcome-pending-row-") + QString::fromLatin1(id))->title();
    };
    EXPECT_EQ(titleOf("s-new"), QString()) << "an empty title stays empty";
    EXPECT_EQ(titleOf("s-mid"), QStringLiteral("Fix the cart"));
    // A missing title falls back to "New Chat", while the empty title above is shown empty.
    EXPECT_EQ(titleOf("s-old"), QStringLiteral("New Chat"));
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("welcome-pending-heading"))->text(), QStringLiteral("NEEDS YOUR INPUT"));
    saveScreenshot(screen.get(), QStringLiteral("welcome-needs-input"));

    auto* mid = screen->findChild<WelcomePendingRow*>(QStringLiteral("welcome-pending-row-s-mid"));
    // Clicking a row sends SelectChat with that row's session id.
    QTest::mouseClick(mid, Qt::LeftButton);
    ASSERT_EQ(recording.sentOf<SelectChat>().size(), 1u);
    EXPECT_EQ(recording.sentOf<SelectChat>()[0].sessionID, QStringLiteral("s-mid"));

    // Answering the last prompt of a chat removes its row; the others stay the same widgets.
    recording.setState([](AppFeature::State& s) {
        s.pendingPrompts = {{QStringLiteral("s-mid"), {s.workspacePath, {permission(QStringLiteral("p1"), QStringLiteral("s-mid"))}, {}}}};
    });
    // Runs pending deferred deletions, so a row removed with deleteLater no longer turns up among
    // the children.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(rows().size(), 1);
    // The surviving row is the same widget object as before the update.
    EXPECT_EQ(rows()[0], mid);

    recording.setState([](AppFeature::State& s) {
        s.pendingPrompts = {{QStringLiteral("s-unknown"), {s.workspacePath, {permission(QStringLiteral("p4"), QStringLiteral("s-unknown"))}, {}}}};
    });
    // Prompts only for a session that is not in the list give no rows, and the whole section
    // hides.
    EXPECT_FALSE(visible("welcome-pending-section"));
}

TEST_F(WelcomeScreenTest, APromptOnItsWayShowsAsABubbleWithTheWorkingLine)
{
    make();
    recording.setState([](AppFeature::State& s) {
        s.workspacePath = QStringLiteral("/srv/shop");
        s.sidecarReady = true;
    });
    EXPECT_FALSE(visible("welcome-inflight-section"));

    // Streaming with no pending user message shows the working line without any bubble.
    recording.setState([](AppFeature::State& s) { s.isStreaming = true; });
    EXPECT_TRUE(visible("welcome-inflight-section"));
    EXPECT_TRUE(visible("welcome-working-line"));
    EXPECT_TRUE(screen->findChildren<WelcomeBubble*>().isEmpty()) << "the working line alone";

    const QString longPrompt = QStringLiteral("Build a small online shop with a cart, a checkout and an order history. ")
                                   .repeated(4)
                                   .trimmed();
    recording.setState([&](AppFeature::State& s) {
        // Of the three user messages, only the one with id user-pending-1 becomes a bubble.
        s.messages = AppFeature::State::Transcript{userMessage(QStringLiteral("user-pending-1"), longPrompt),
                                                   userMessage(QStringLiteral("user-pending"), QStringLiteral("not one")),
                                                   userMessage(QStringLiteral("msg-2"), QStringLiteral("not one either"))};
    });
    const auto bubbles = screen->findChildren<WelcomeBubble*>();
    ASSERT_EQ(bubbles.size(), 1);
    EXPECT_EQ(bubbles[0]->messageID(), QStringLiteral("user-pending-1"));
    // The prompt is four sentences long, and the bubble's text must match it in full.
    EXPECT_EQ(bubbles[0]->text(), longPrompt) << "the whole text, not cut";
    saveScreenshot(screen.get(), QStringLiteral("welcome-inflight"));

    // A failed send: the bubble stays, the working line goes.
    recording.setState([](AppFeature::State& s) { s.isStreaming = false; });
    // With streaming off, the section stays up for the bubble and only the working line hides.
    EXPECT_TRUE(visible("welcome-inflight-section"));
    EXPECT_FALSE(visible("welcome-working-line"));
    EXPECT_EQ(screen->findChildren<WelcomeBubble*>().size(), 1);
}

TEST_F(WelcomeScreenTest, TextsFollowTheLanguage)
{
    make();
    // The language changes after the screen is built, so these checks show the texts update in
    // place.
    context.setLanguage(AppLanguage::ru);
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("welcome-title"))->text(), QStringLiteral("Что хочешь построить?"));
    EXPECT_EQ(input()->placeholderText(), QStringLiteral("Опиши задачу или задай вопрос\u2026"));
    EXPECT_EQ(sendButton()->accessibleName(), QStringLiteral("Отправить"));
    EXPECT_EQ(screen->findChild<QPushButton*>(QStringLiteral("welcome-open-folder-button"))->text(),
              QStringLiteral("Открыть папку проекта"));
    saveScreenshot(screen.get(), QStringLiteral("welcome-russian"));
}

// The "Needs input" badge is drawn in the orange of its dot (the label sits on a button, whose text
// colour it would otherwise take), alone and under a style sheet like the window's detail column.
TEST(WelcomePendingRow, TheBadgeIsDrawnInTheOrangeOfItsDot)
{
    UiContext context;
    // The same check runs twice: once on a bare parent and once under an ID style sheet on the
    // parent column.
    for (const bool styled : {false, true}) {
        SCOPED_TRACE(styled ? "under a style sheet" : "alone");
        QWidget column;
        if (styled) {
            column.setObjectName(QStringLiteral("detail-column"));
            column.setStyleSheet(QStringLiteral("#detail-column { background: %1; }")
                                     .arg(context.theme().background.qColor().name()));
        }
        auto* row = new WelcomePendingRow(QStringLiteral("s1"), &column);
        // present fills in the title, language and theme; the badge text looked for below is its
        // English text.
        row->present(QStringLiteral("Fix the greeting"), AppLanguage::en, context.theme());
        column.resize(420, 60);
        row->resize(400, row->sizeHint().height());
        column.show();
        // Lets showing and styling take effect before the badge is grabbed.
        QCoreApplication::processEvents();
        QLabel* badge = nullptr;
        for (auto* label : row->findChildren<QLabel*>())
            if (label->text() == QStringLiteral("Needs input"))
                badge = label;
        ASSERT_NE(badge, nullptr);
        const QColor orange = ComposerStyle::systemOrange();
        const QImage image = badge->grab().toImage();
        // Counts the pixels whose summed RGB distance from the orange is under 60; a pixel 20 off
        // in each channel sums to 60 and does not count.
        int inOrange = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                inOrange += std::abs(c.red() - orange.red()) + std::abs(c.green() - orange.green())
                                + std::abs(c.blue() - orange.blue())
                            < 60;
            }
        // More than ten near-orange pixels show that the glyphs were drawn in the dot's orange
        // rather than in the button's text colour.
        EXPECT_GT(inOrange, 10);
        saveScreenshot(&column, QStringLiteral("welcome-pending-row%1").arg(styled ? QStringLiteral("-styled") : QString()));
    }
}

} // namespace welcome_screen_tests
