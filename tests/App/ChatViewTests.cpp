/*
 * Integration tests for ChatView: each builds a view through Screen on a state held by a
 * RecordingStore, changes that state with setState, and checks rows, scroll position, part views
 * and prompts. The MessageList inside builds row widgets only near the visible area, so tests look
 * rows up with rowFor and count them with rowWidgetCount. Some checks follow setState directly and
 * others come after processEvents, where the view leaves work to the event loop. Injected
 * ChatViewDependencies replace the tool card and prompt makers, so tests see what the view asks
 * for and can send answers back.
 */
#include "ChatTestSupport.h"
#include "ViewTestSupport.h"
#include "WidgetScreenshot.h"

#include "Chat/ChatView.h"
#include "Chat/MarkdownTextPart.h"
#include "Chat/MessageList.h"
#include "Chat/MessageRow.h"
#include "Chat/ReasoningCard.h"
#include "Theme/UiContext.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

namespace chat_view_tests {

using namespace chattest;
using AppFeature::State;

namespace {

State stateWith(std::vector<OCMessage> messages, bool streaming = false)
{
    State state;
    // Session "ses_1" is the one message() gives every message and the key the prompt test uses.
    state.selection = AppFeature::Selection::chat(QStringLiteral("ses_1"));
    state.messages = SharedList<OCMessage>(std::move(messages));
    // The streaming flag reaches only the last row, as the tests below show.
    state.isStreaming = streaming;
    return state;
}

// Appends `delta` to the last text part of the last message, as a merged engine delta would.
void appendToLast(RecordingStore& recording, const QString& delta)
{
    recording.setState([&](State& s) {
        // Dereferences the last part's optional text, so that part must carry text, as textPart
        // and conversation provide.
        s.messages.modify(s.messages.size() - 1, [&](OCMessage& m) { *m.parts.back().text += delta; });
    });
}

struct Screen {
    // Members are built in declaration order, so context and recording exist before view takes
    // recording.store and context; reordering the fields would hand the view unbuilt objects.
    explicit Screen(State state, ChatViewDependencies dependencies = {})
        : recording(std::move(state)), view(recording.store, context, std::move(dependencies))
    {
        view.resize(900, 640);
        view.show();
        // Lets the first layout and any deferred row building run before a test looks.
        QCoreApplication::processEvents();
    }
    MessageList& list() { return *view.messageList(); }
    QScrollBar& bar() { return *list().verticalScrollBar(); }

    UiContext context;
    RecordingStore recording;
    ChatView view;
};

} // namespace

TEST(ChatView, FirstDisplayStartsAtTheTopAndBuildsOnlyRowsNearTheVisibleArea)
{
    // 5000 messages of two lines each make the transcript far taller than 640 px.
    Screen screen(stateWith(conversation(5000)));
    EXPECT_EQ(screen.bar().value(), 0);
    EXPECT_GT(screen.bar().maximum(), 0);
    EXPECT_NE(screen.list().rowFor(QStringLiteral("msg_00000")), nullptr);
    // Fewer than 60 row widgets for 5000 messages: rows far from the viewport are not built.
    EXPECT_LT(screen.list().rowWidgetCount(), 60);
    saveScreenshot(&screen.view, QStringLiteral("chat-transcript-top"));
}

// A jump paints the rows it lands on first; the rows just outside the view, kept ready for
// scrolling, are built in a later turn of the event loop.
TEST(ChatView, AJumpBuildsTheVisibleRowsAtOnceAndTheRowsAroundThemAfterwards)
{
    Screen screen(stateWith(conversation(5000)));
    // Counts how many of the messages numbered from..to, with ids zero-padded to five digits as
    // conversation makes them, have a row widget.
    const auto rowsBuilt = [&](int from, int to) {
        int built = 0;
        for (int i = from; i <= to; ++i)
            built += screen.list().rowFor(QStringLiteral("msg_%1").arg(i, 5, 10, QChar(u'0'))) != nullptr;
        return built;
    };
    screen.list().scrollToBottom();
    MessageRow* last = screen.list().rowFor(QStringLiteral("msg_04999"));
    ASSERT_NE(last, nullptr);
    // bottom() is the row's last pixel, so +1 gives its end; the last row ends 20 px above the
    // viewport's bottom.
    EXPECT_EQ(last->geometry().bottom() + 1 + 20, screen.list().viewport()->height());
    // Every row that shows is there; none of those above the view yet.
    for (auto* row : screen.list().viewport()->findChildren<MessageRow*>(Qt::FindDirectChildrenOnly)) {
        if (row->isVisible()) {
            EXPECT_GT(row->geometry().bottom(), 0);
        }
    }
    // The rows built by the jump itself, before the event loop turns.
    const int builtAtOnce = screen.list().rowWidgetCount();

    QCoreApplication::processEvents();
    // The deferred turn adds rows around the view without moving it off the bottom.
    EXPECT_GT(screen.list().rowWidgetCount(), builtAtOnce);
    EXPECT_TRUE(screen.list().isAtBottom());
    // All ten last messages, 4990 to 4999, have rows after the deferred build.
    EXPECT_EQ(rowsBuilt(4990, 4999), 10);
}

TEST(ChatView, StreamingDeltasKeepTheViewAtTheBottomEvenAfterTheUserScrolledUp)
{
    Screen screen(stateWith(conversation(300), true));
    appendToLast(screen.recording, QStringLiteral(" first"));
    // One delta already puts the view at the bottom, although a fresh view starts at the top.
    EXPECT_TRUE(screen.list().isAtBottom());
    for (int i = 0; i < 20; ++i) {
        appendToLast(screen.recording, QStringLiteral(" more words\nand another line"));
        QCoreApplication::processEvents();
        EXPECT_TRUE(screen.list().isAtBottom()) << i;
    }
    // Scrolls to the very top, as a user reading back would.
    screen.bar().setValue(0);
    appendToLast(screen.recording, QStringLiteral(" again"));
    QCoreApplication::processEvents();
    // While streaming, the next delta pulls the view back to the bottom anyway.
    EXPECT_TRUE(screen.list().isAtBottom());
    auto* last = screen.list().rowFor(QStringLiteral("msg_00299"));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->geometry().bottom() + 1 + 20, screen.list().viewport()->height());
    // Only the last message's row is marked streaming.
    EXPECT_TRUE(last->isStreaming());
    EXPECT_FALSE(screen.list().rowFor(QStringLiteral("msg_00298"))->isStreaming());
    saveScreenshot(&screen.view, QStringLiteral("chat-transcript-streaming"));
}

TEST(ChatView, AChangeToAnEarlierMessageDoesNotScroll)
{
    Screen screen(stateWith(conversation(300)));
    // Jumps to a middle message and lets deferred rows build, so its position is settled before
    // the change.
    screen.list().scrollToMessage(QStringLiteral("msg_00150"));
    QCoreApplication::processEvents();
    auto* row = screen.list().rowFor(QStringLiteral("msg_00150"));
    ASSERT_NE(row, nullptr);
    const int y = row->y();
    // One message far above the visible rows, and one just above, both grow.
    screen.recording.setState([](State& s) {
        // Indexes 3 and 149 are list positions, the messages msg_00003 and msg_00149.
        for (qsizetype index : {qsizetype(3), qsizetype(149)})
            s.messages.modify(index, [](OCMessage& m) { *m.parts.back().text += QStringLiteral("\nmore\nmore\nmore"); });
    });
    QCoreApplication::processEvents();
    // The same widget stays at the same y: growth above the view is absorbed without shifting what
    // is being read.
    EXPECT_EQ(screen.list().rowFor(QStringLiteral("msg_00150")), row);
    EXPECT_EQ(row->y(), y);
    // No new message came, so the view does not jump to the bottom.
    EXPECT_FALSE(screen.list().isAtBottom());
}

TEST(ChatView, ANewMessageScrollsToItWhileTheUserReadsOlderRows)
{
    Screen screen(stateWith(conversation(100)));
    // Appends a message while the view sits at the top, where the first display left it.
    screen.recording.setState([](State& s) {
        s.messages.append(message(QStringLiteral("msg_new"), QStringLiteral("assistant"), {textPart(QStringLiteral("n"), QStringLiteral("hi"))}));
    });
    QCoreApplication::processEvents();
    // A new message, unlike a change to an old one, moves the view to the bottom and gets a row.
    EXPECT_TRUE(screen.list().isAtBottom());
    ASSERT_NE(screen.list().rowFor(QStringLiteral("msg_new")), nullptr);
}

TEST(ChatView, ASelectionAndAnOpenCardSurviveDeltasToTheLastRow)
{
    std::vector<OCMessage> messages = conversation(3);
    QStringList lines;
    for (int i = 0; i < 20; ++i)
        lines << QStringLiteral("thought %1").arg(i);
    messages.push_back(message(QStringLiteral("msg_last"), QStringLiteral("assistant"),
                               {typedPart(QStringLiteral("r"), QStringLiteral("reasoning"), lines.join(u'\n')),
                                textPart(QStringLiteral("t"), QStringLiteral("Answer"))}));
    // Streaming, so msg_last is the row that receives the deltas.
    Screen screen(stateWith(messages, true));

    // conversation names the first message's only text part "msg_00000-text".
    auto* first = qobject_cast<MarkdownTextPart*>(
        screen.list().rowFor(QStringLiteral("msg_00000"))->partView(QStringLiteral("msg_00000-text")));
    ASSERT_NE(first, nullptr);
    QTextCursor cursor(first->document());
    cursor.setPosition(0);
    // Selects the first seven characters, "Message".
    cursor.setPosition(7, QTextCursor::KeepAnchor);
    first->setTextCursor(cursor);

    MessageRow* last = screen.list().rowFor(QStringLiteral("msg_last"));
    auto* card = qobject_cast<ReasoningCard*>(last->partView(QStringLiteral("r")));
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->isExpanded()); // made while streaming
    // The user closes the card; the deltas below must not reopen it.
    card->toggle();

    for (int i = 0; i < 5; ++i)
        appendToLast(screen.recording, QStringLiteral(" and more"));
    QCoreApplication::processEvents();

    // Deltas update widgets in place: same row and same card, the card still closed, and the
    // selection in another row untouched.
    EXPECT_EQ(screen.list().rowFor(QStringLiteral("msg_last")), last);
    EXPECT_EQ(last->partView(QStringLiteral("r")), card);
    EXPECT_FALSE(card->isExpanded());
    EXPECT_EQ(first->textCursor().selectedText(), QStringLiteral("Message"));
    // Five " and more" deltas after "Answer".
    EXPECT_EQ(qobject_cast<MarkdownTextPart*>(last->partView(QStringLiteral("t")))->text(),
              QStringLiteral("Answer and more and more and more and more and more"));
}

TEST(ChatView, RowsDrawTextToolAndReasoningPartsAndNothingElse)
{
    OCMessagePart tool = typedPart(QStringLiteral("tool1"), QStringLiteral("tool"));
    tool.tool = QStringLiteral("bash");
    // One assistant message mixes drawn and undrawn part types; a user message holds only a step
    // marker.
    Screen screen(stateWith({message(QStringLiteral("m1"), QStringLiteral("assistant"),
                                     {typedPart(QStringLiteral("s"), QStringLiteral("step-start")),
                                      textPart(QStringLiteral("t"), QStringLiteral("hello")),
                                      typedPart(QStringLiteral("missing"), QStringLiteral("text")),
                                      tool,
                                      typedPart(QStringLiteral("r"), QStringLiteral("reasoning"), QStringLiteral("why")),
                                      typedPart(QStringLiteral("x"), QStringLiteral("patch")),
                                      typedPart(QStringLiteral("f"), QStringLiteral("step-finish"))}),
                             message(QStringLiteral("m2"), QStringLiteral("user"),
                                     {typedPart(QStringLiteral("s2"), QStringLiteral("step-start"))})}));
    MessageRow* row = screen.list().rowFor(QStringLiteral("m1"));
    ASSERT_NE(row, nullptr);
    // Text parts, with or without text, and tool and reasoning parts get views.
    for (const char* drawn : {"t", "missing", "tool1", "r"})
        EXPECT_NE(row->partView(QString::fromLatin1(drawn)), nullptr) << drawn;
    // step-start, patch and step-finish get none.
    for (const char* hidden : {"s", "x", "f"})
        EXPECT_EQ(row->partView(QString::fromLatin1(hidden)), nullptr) << hidden;
    // A text part without text gets an empty markdown view rather than none.
    EXPECT_EQ(qobject_cast<MarkdownTextPart*>(row->partView(QStringLiteral("missing")))->toPlainText(), QString());
    // A row with no drawn parts is 24 px high.
    EXPECT_EQ(screen.list().rowFor(QStringLiteral("m2"))->height(), 24);
}

TEST(ChatView, ToolPartsGoToTheInjectedCardMakerWithTheRowsStreamingFlagAndFolder)
{
    std::vector<std::pair<QString, ToolCardArgs>> made;
    std::vector<std::pair<QString, ToolCardArgs>> updated;
    ChatViewDependencies dependencies;
    // The maker records each call and returns a plain label parented to the given widget.
    dependencies.toolCards.make = [&](const OCMessagePart& part, const ToolCardArgs& args, QWidget* parent) -> QWidget* {
        made.emplace_back(part.id, args);
        return new QLabel(QStringLiteral("card"), parent);
    };
    dependencies.toolCards.update = [&](QWidget*, const OCMessagePart& part, const ToolCardArgs& args) {
        updated.emplace_back(part.id, args);
    };
    OCMessagePart tool = typedPart(QStringLiteral("tool1"), QStringLiteral("tool"));
    // A streaming state with one tool part in the only message, which is therefore the last.
    State state = stateWith({message(QStringLiteral("m1"), QStringLiteral("assistant"), {tool})}, true);
    state.workspacePath = QStringLiteral("/tmp/project");
    Screen screen(state, dependencies);
    ASSERT_EQ(made.size(), 1u);
    // The card is made once, active because its row is streaming, with the state's workspace path.
    EXPECT_TRUE(made[0].second.isActive);
    EXPECT_EQ(made[0].second.workspacePath, QStringLiteral("/tmp/project"));
    // Stopping the stream reaches the view at once: the existing card is updated as inactive and
    // no new card is made.
    screen.recording.setState([](State& s) { s.isStreaming = false; });
    ASSERT_FALSE(updated.empty());
    EXPECT_FALSE(updated.back().second.isActive);
    EXPECT_EQ(made.size(), 1u);
}

TEST(ChatView, EmptyTranscriptShowsTheEmptyStateOnlyWhenNotStreaming)
{
    Screen screen(stateWith({}));
    auto* empty = screen.view.findChild<QWidget*>(QStringLiteral("chat-empty-state"));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(screen.view.findChild<QLabel*>(QStringLiteral("chat-empty-subtitle"))->text(),
              QStringLiteral("What would you like to build?"));
    saveScreenshot(&screen.view, QStringLiteral("chat-empty"));
    // Changing the context's language retranslates the subtitle in place.
    screen.context.setLanguage(AppLanguage::ru);
    EXPECT_EQ(screen.view.findChild<QLabel*>(QStringLiteral("chat-empty-subtitle"))->text(),
              QStringLiteral("Что хотите создать?"));
    // Streaming hides the empty state even though there are no messages.
    screen.recording.setState([](State& s) { s.isStreaming = true; });
    EXPECT_FALSE(empty->isVisible());
}

TEST(ChatView, ShowsTheFirstQuestionBeforeAnyPermissionAndSendsTheAnswers)
{
    ChatViewDependencies dependencies;
    std::function<void(const AppFeature::actions::QuestionAnswers&)> answer;
    std::function<void(OCPermissionReply)> reply;
    // The fakes keep the callbacks the view passes, so the test can call them as a prompt widget
    // would.
    dependencies.prompts.question = [&](const OCQuestionRequest& request, auto onAnswer, QWidget* parent) -> QWidget* {
        answer = onAnswer;
        return new QLabel(QStringLiteral("question ") + request.id, parent);
    };
    dependencies.prompts.permission = [&](const OCPermissionRequest& request, auto onReply, QWidget* parent) -> QWidget* {
        reply = onReply;
        return new QLabel(QStringLiteral("permission ") + request.id, parent);
    };
    State state = stateWith(conversation(2));
    OCQuestionRequest question;
    question.id = QStringLiteral("q1");
    OCPermissionRequest first;
    first.id = QStringLiteral("p1");
    OCPermissionRequest second;
    second.id = QStringLiteral("p2");
    // The open chat's prompts; another chat's waiting prompt never shows here.
    OCPermissionRequest elsewhere;
    elsewhere.id = QStringLiteral("p9");
    // ses_1 holds two permissions and one question; ses_2's permission must never show, since the
    // selection is ses_1.
    state.pendingPrompts = {{QStringLiteral("ses_1"), {QString(), {first, second}, {question}}},
                            {QStringLiteral("ses_2"), {QString(), {elsewhere}, {}}}};
    Screen screen(state, dependencies);
    auto shown = [&] { return qobject_cast<QLabel*>(screen.view.promptView())->text(); };
    // With a question and permissions both waiting, the question shows first.
    EXPECT_EQ(shown(), QStringLiteral("question q1"));
    saveScreenshot(&screen.view, QStringLiteral("chat-with-prompt"));

    // Answering through the kept callback dispatches AnswerQuestion with the request's id and the
    // answers unchanged.
    answer({{QStringLiteral("yes")}});
    const auto answers = screen.recording.sentOf<AppFeature::actions::AnswerQuestion>();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].requestID, QStringLiteral("q1"));
    EXPECT_EQ(answers[0].answers, (AppFeature::actions::QuestionAnswers{{QStringLiteral("yes")}}));

    // Once the question leaves the state, the first permission takes its place.
    screen.recording.setState([](State& s) { s.pendingPrompts[QStringLiteral("ses_1")].questions.clear(); });
    EXPECT_EQ(shown(), QStringLiteral("permission p1"));
    // The reply callback dispatches ApprovePermission with the request id and the reply unchanged.
    reply(OCPermissionReply::always);
    const auto replies = screen.recording.sentOf<AppFeature::actions::ApprovePermission>();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].requestID, QStringLiteral("p1"));
    EXPECT_EQ(replies[0].reply, OCPermissionReply::always);

    // Removing p1 shows the next permission, p2.
    screen.recording.setState([](State& s) { s.pendingPrompts[QStringLiteral("ses_1")].permissions.removeFirst(); });
    EXPECT_EQ(shown(), QStringLiteral("permission p2"));
    // With no prompts left for the session, the prompt widget is gone and its slot hidden.
    screen.recording.setState([](State& s) { s.pendingPrompts.remove(QStringLiteral("ses_1")); });
    EXPECT_EQ(screen.view.promptView(), nullptr);
    EXPECT_FALSE(screen.view.findChild<QWidget*>(QStringLiteral("chat-prompt-slot"))->isVisible());
}

TEST(ChatView, TheFilesSubTabReplacesTheTranscriptAndTheTranscriptComesBackFromItsTop)
{
    Screen screen(stateWith(conversation(200)));
    auto* files = new QLabel(QStringLiteral("files"));
    screen.view.setFilesView(files);
    auto* composer = new QLabel(QStringLiteral("composer"));
    screen.view.setComposer(composer);
    EXPECT_EQ(screen.view.composer(), composer);
    // The transcript is left at the bottom before switching away.
    screen.list().scrollToBottom();
    // The files sub tab shows the files view in place of the list, while the composer stays
    // visible.
    screen.recording.setState([](State& s) { s.activeChatSubTab = AppFeature::ChatSubTab::files; });
    EXPECT_TRUE(files->isVisible());
    EXPECT_FALSE(screen.list().isVisible());
    EXPECT_TRUE(composer->isVisible());
    screen.recording.setState([](State& s) { s.activeChatSubTab = AppFeature::ChatSubTab::chat; });
    EXPECT_TRUE(screen.list().isVisible());
    // Back on the chat sub tab the list shows from the top, not from the bottom where it was left.
    EXPECT_EQ(screen.bar().value(), 0);
}

} // namespace chat_view_tests
