/*
 * Tests the chat's permission prompt: its keyboard shortcuts, its buttons and when its key monitor
 * is installed. PromptWindow stands in for the chat screen; it observes pendingPermissions in a
 * RecordingStore and builds a PermissionPrompt for the first pending request, whose reply sends
 * ApprovePermission. The store's respond hook removes the approved request, so the observer fires
 * again and the next request gets a new prompt, letting one test answer several requests in a row.
 * A composer field beside it shows which keys stay with text input.
 */
#include "Chat/PermissionPrompt.h"
#include "Chat/PromptKeyMonitor.h"
#include "State/AppFeature+Prompts.h"
#include "Theme/UiContext.h"
#include "ViewTestSupport.h"
#include "WidgetScreenshot.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace permission_prompt_tests {

namespace {

using AppFeature::actions::ApprovePermission;

// Builds a bash request for session ses_1 with one pattern and the command as its "command" entry;
// only the id and command vary between tests.
OCPermissionRequest request(const QString& id, const QString& command)
{
    return {id, QStringLiteral("ses_1"), QStringLiteral("bash"), {QStringLiteral("git *")},
            {{QStringLiteral("command"), command}}};
}

// The open chat ses_1 waits on these requests.
void waitOn(AppFeature::State& state, const QList<OCPermissionRequest>& requests)
{
    state.selection = AppFeature::Selection::chat(QStringLiteral("ses_1"));
    state.pendingPrompts = {{QStringLiteral("ses_1"), {QString(), requests, {}}}};
}

// A window like the chat screen: the first pending request in a prompt made afresh per request id,
// and a composer field under it.
struct PromptWindow {
    // Builds the slot and composer, hooks the composer's Return to SendChatDraft so composer
    // submits can be told apart from prompt answers, and starts observing pending permissions.
    explicit PromptWindow(RecordingStore& recording) : recording(recording)
    {
        auto* column = new QVBoxLayout(&window);
        slot = new QWidget(&window);
        slotLayout = new QVBoxLayout(slot);
        composer = new QLineEdit(&window);
        composer->setObjectName(QStringLiteral("chat-input"));
        column->addWidget(slot);
        column->addWidget(composer);
        QObject::connect(composer, &QLineEdit::returnPressed, &window,
                         [this] { this->recording.store.send(AppFeature::actions::SendChatDraft{}); });
        // Stands in for the reducer: approving removes that request, so the next pending one
        // becomes first.
        recording.respond = [](AppFeature::State& state, const AppFeature::Action& action) {
            if (const auto* approve = AppFeature::get_if<ApprovePermission>(&action))
                AppFeature::removePendingPermission(state, approve->requestID, false);
        };
        recording.store.observe(
            &window, [](const AppFeature::State& s) { return s.pendingPermissions(); },
            [this](const QList<OCPermissionRequest>& pending) { show(pending); });
        window.resize(640, 420);
        window.show();
        window.activateWindow();
        // Key clicks reach only the active window, so the constructor waits until the window is
        // active.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Keeps the current prompt while the first pending id is unchanged; otherwise schedules the
    // old prompt for deletion and builds one for the new first request, or none if the list is
    // empty. Example: pending per_1 and per_2, per_1 approved, list becomes per_2 alone, the id
    // differs and the prompt is replaced.
    void show(const QList<OCPermissionRequest>& pending)
    {
        const QString id = pending.isEmpty() ? QString() : pending.first().id;
        if (prompt && static_cast<PermissionPrompt*>(prompt.data())->request().id == id)
            return;
        if (prompt)
            prompt->deleteLater();
        prompt = nullptr;
        if (id.isEmpty())
            return;
        const OCPermissionRequest shown = pending.first();
        // The reply closure captures its own copy of the request, so the id sent is always the one
        // this prompt was made for.
        prompt = PermissionPrompt::maker(context)(
            shown, [this, shown](OCPermissionReply reply) { recording.store.send(ApprovePermission{shown.id, reply}); },
            slot);
        slotLayout->addWidget(prompt);
        prompt->show();
    }

    RecordingStore& recording;
    UiContext context;
    QWidget window;
    QWidget* slot;
    QVBoxLayout* slotLayout;
    QLineEdit* composer;
    QPointer<QWidget> prompt;
};

} // namespace

// Escape rejects per_1; its removal makes per_2 first and a new prompt is built for it, which
// Return then answers with always. processEvents lets queued events run before the next key.
TEST(PermissionPrompt, EscapeDeniesTheFirstThenReturnAllowsTheSecondAlways)
{
    RecordingStore recording;
    PromptWindow host(recording);
    recording.setState([](AppFeature::State& s) {
        waitOn(s, {request(QStringLiteral("per_1"), QStringLiteral("rm -rf build")),
                   request(QStringLiteral("per_2"), QStringLiteral("git push"))});
    });
    saveScreenshot(&host.window, QStringLiteral("permission-prompt"));
    host.window.setFocus();
    QTest::keyClick(&host.window, Qt::Key_Escape);
    QCoreApplication::processEvents();
    QTest::keyClick(&host.window, Qt::Key_Return);
    QCoreApplication::processEvents();
    const auto replies = recording.sentOf<ApprovePermission>();
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0], (ApprovePermission{QStringLiteral("per_1"), OCPermissionReply::reject}));
    EXPECT_EQ(replies[1], (ApprovePermission{QStringLiteral("per_2"), OCPermissionReply::always}));
}

TEST(PermissionPrompt, KeysTypedIntoTheComposerOrHeldDownAnswerNothing)
{
    RecordingStore recording;
    PromptWindow host(recording);
    recording.setState([](AppFeature::State& s) {
        waitOn(s, {request(QStringLiteral("per_1"), QStringLiteral("make"))});
    });
    // With the composer focused, Return and Ctrl+Return reach the composer's submit, and
    // Ctrl+Escape answers nothing.
    host.composer->setFocus();
    QTest::keyClick(host.composer, Qt::Key_Return);
    QTest::keyClick(host.composer, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClick(host.composer, Qt::Key_Escape, Qt::ControlModifier);
    EXPECT_TRUE(recording.sentOf<ApprovePermission>().empty());
    // Return and Ctrl+Return both stay with the composer (a line field submits on either).
    EXPECT_EQ(recording.sentOf<AppFeature::actions::SendChatDraft>().size(), 2u);

    host.window.setFocus();
    // The last argument marks the press as an auto-repeat, as when a key is held down; such a
    // press answers nothing.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
    QApplication::sendEvent(&host.window, &repeat);
    EXPECT_TRUE(recording.sentOf<ApprovePermission>().empty());

    // Outside a text input, Ctrl+Return is the Always Allow shortcut.
    QTest::keyClick(&host.window, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(recording.sentOf<ApprovePermission>().size(), 1u);
    EXPECT_EQ(recording.sentOf<ApprovePermission>()[0].reply, OCPermissionReply::always);
}

// Deny, once and always buttons give reject, once and always in click order; the detail holds the
// full command, and the tooltip shows the patterns.
TEST(PermissionPrompt, ButtonsAnswerAndTheWholeDetailStaysReachable)
{
    UiContext context;
    std::vector<OCPermissionReply> replies;
    QString longCommand;
    // Twelve "echo line N && " pieces make a command longer than a 480 by 360 prompt can show at
    // once.
    for (int i = 0; i < 12; ++i)
        longCommand += QStringLiteral("echo line %1 && ").arg(i);
    OCPermissionRequest req = request(QStringLiteral("per_1"), longCommand);
    req.patterns = {QStringLiteral("echo *"), QStringLiteral("rm *")};
    PermissionPrompt prompt(req, [&](OCPermissionReply reply) { replies.push_back(reply); }, context);
    prompt.resize(480, 360);
    prompt.show();
    auto* detail = prompt.findChild<QTextEdit*>(QStringLiteral("permission-prompt-detail"));
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->toPlainText(), longCommand);
    EXPECT_TRUE(detail->toolTip().contains(QStringLiteral("rm *")));
    QTest::mouseClick(prompt.findChild<QPushButton*>(QStringLiteral("permission-deny-button")), Qt::LeftButton);
    QTest::mouseClick(prompt.findChild<QPushButton*>(QStringLiteral("permission-once-button")), Qt::LeftButton);
    QTest::mouseClick(prompt.findChild<QPushButton*>(QStringLiteral("permission-always-button")), Qt::LeftButton);
    EXPECT_EQ(replies, (std::vector{OCPermissionReply::reject, OCPermissionReply::once, OCPermissionReply::always}));
    // The icon name is looked up by permission type, here webfetch.
    EXPECT_EQ(PermissionPrompt::iconName(QStringLiteral("webfetch")), QStringLiteral("lock.shield"));
}

// The key monitor is installed only while the prompt is on screen: not before its window is shown,
// removed on hide and installed again on show.
TEST(PermissionPrompt, TheKeyMonitorIsRemovedWhenThePromptLeavesTheScreen)
{
    UiContext context;
    QWidget window;
    auto* prompt = new PermissionPrompt(request(QStringLiteral("per_1"), QStringLiteral("ls")),
                                        [](OCPermissionReply) {}, context, &window);
    EXPECT_FALSE(prompt->keyMonitor()->isInstalled());
    window.show();
    EXPECT_TRUE(prompt->keyMonitor()->isInstalled());
    prompt->hide();
    EXPECT_FALSE(prompt->keyMonitor()->isInstalled());
    prompt->show();
    EXPECT_TRUE(prompt->keyMonitor()->isInstalled());
}

} // namespace permission_prompt_tests
