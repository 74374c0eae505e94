// The chat screen's widgets fed with what the real engine recorded (tests/fixtures/engine): the
// transcript's tool calls, its permission request and its question, at the window's default size
// and at its smallest.

#include "Models/EngineFixtures.h"
#include "ShownText.h"
#include "ViewTestSupport.h"
#include "WidgetScreenshot.h"

#include "Chat/ChatScreenFactories.h"
#include "Chat/ChatView.h"
#include "Chat/MessageList.h"
#include "Chat/MessageRow.h"
#include "Chat/PermissionPrompt.h"
#include "Chat/QuestionPrompt.h"
#include "Chat/ToolCallCard.h"
#include "Icons/IconRegistry.h"
#include "Models/Json.h"
#include "Models/OCMessage.h"
#include "Models/SidecarEvent.h"
#include "Theme/ThemeStyle.h"
#include "Theme/UiContext.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>

namespace chat_fixture_widget_tests {

using AppFeature::State;

namespace {

// Each call decodes the fixture again, so every test gets its own copy to change.
std::vector<OCMessage> recordedTranscript()
{
    return json::decode<std::vector<OCMessage>>(engineFixture("transcript.json"));
}

OCPermissionRequest recordedPermission()
{
    // The first pending entry becomes the properties of a "permission.asked" event, so the request
    // is read through SidecarEvent::parse as a live event would be.
    const QJsonArray pending = json::parse(engineFixture("permissions-pending.json")).toArray();
    const QJsonObject event{{QStringLiteral("type"), QStringLiteral("permission.asked")},
                            {QStringLiteral("properties"), pending.at(0)}};
    const auto parsed = SidecarEvent::parse(QJsonDocument(event).toJson(QJsonDocument::Compact));
    // A non-fatal check, since the helper must return a value; when the parse fails it returns a
    // default-constructed request.
    EXPECT_TRUE(parsed && parsed->properties.permission);
    return parsed && parsed->properties.permission ? *parsed->properties.permission : OCPermissionRequest{};
}

OCQuestionRequest recordedQuestion()
{
    // The first pending question: its id and session copied as strings, its questions decoded from
    // the "questions" array.
    const QJsonObject pending = json::parse(engineFixture("questions-pending.json")).toArray().at(0).toObject();
    return {pending.value(QStringLiteral("id")).toString(), pending.value(QStringLiteral("sessionID")).toString(),
            json::decodeValue<std::vector<OCQuestion>>(pending.value(QStringLiteral("questions")))};
}

// The first part, across all messages in order, whose tool has the given name; the pointer points
// into the vector passed in, so it lasts only while that vector is alive and not reallocated.
const OCMessagePart* recordedTool(const std::vector<OCMessage>& transcript, const char* tool)
{
    for (const OCMessage& message : transcript)
        for (const OCMessagePart& part : message.parts)
            if (part.tool == QLatin1StringView(tool))
                return &part;
    // Records a non-fatal failure naming the tool before returning null.
    ADD_FAILURE() << "no recorded " << tool << " call";
    return nullptr;
}


// A chat selected by a fixed session id, holding the given messages; tests that read other
// fixtures replace the selection with their own transcript's session.
State chatState(std::vector<OCMessage> messages, bool streaming = false)
{
    State state;
    state.selection = AppFeature::Selection::chat(QStringLiteral("ses_d8f38fd68ffeV1Khn1pp0Oc5cb"));
    state.messages = SharedList<OCMessage>(std::move(messages));
    state.isStreaming = streaming;
    state.workspacePath = QStringLiteral("/tmp/issue3-capture/run/project");
    return state;
}

// Lets a change of size travel up the nested layouts, one posted layout request per level.
void settle()
{
    // Twenty passes; geometry read after fewer passes than the layouts are deep would still be
    // stale.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

// The application palette of the default theme, as the app sets it, while in scope.
struct ThemePalette {
    ThemePalette() { QApplication::setPalette(ThemeStyle::palette(AppTheme::midnight())); }
    ~ThemePalette() { QApplication::setPalette(saved); }
    // Initialised before the constructor body runs, so it holds the palette from before the
    // change.
    QPalette saved = QApplication::palette();
};

// The chat screen as the window builds it, alone in a window of the given size.
struct ChatWindow {
    // Shown and settled before the constructor returns, so every test reads final geometry.
    ChatWindow(State state, QSize size)
        : recording(std::move(state)), view(recording.store, context, chatScreenDependencies(context))
    {
        view.resize(size);
        view.show();
        settle();
    }
    MessageList& list() { return *view.messageList(); }

    // Members are built in this order and destroyed in reverse: the palette is set before the view
    // exists and put back only after the view is gone, and context and recording exist before the
    // view's initializer uses them.
    ThemePalette palette;
    UiContext context;
    RecordingStore recording;
    ChatView view;
};

// The two sizes every layout test runs at.
constexpr QSize defaultWindow{1200, 760};
constexpr QSize smallestWindow{960, 640};

} // namespace

// Every tool call of the recorded turn (each alone in its step message, as the engine sends them)
// and a shell call still running, in the rows the transcript really builds.
TEST(RecordedTranscript, EveryToolCallHasAVisibleCardInItsRow)
{
    // name labels the trace; runningShell adds a still-running shell step and marks the state as
    // streaming.
    struct Case {
        const char* name;
        bool runningShell;
    };
    for (const Case& c : {Case{"as recorded", false}, Case{"shell call running", true}}) {
        SCOPED_TRACE(c.name);
        std::vector<OCMessage> transcript = recordedTranscript();
        if (c.runningShell) {
            // The shell call's step as it streams: running, nothing printed yet, alone in its message.
            OCMessagePart running = *recordedTool(transcript, "bash");
            // A copy, taken before the push_back below can reallocate the transcript; its id gets
            // a suffix so its card is found apart from the recorded call's.
            running.id += QStringLiteral("-again");
            running.toolState->status = QStringLiteral("running");
            running.toolState->output.reset();
            running.toolState->metadata.reset();
            // transcript[1] is the recorded shell step; its copy gets a new id and only the
            // running part, and is appended last, like a new step arriving.
            OCMessage step = transcript[1];
            step.info.id += QStringLiteral("-again");
            step.parts = {running};
            transcript.push_back(step);
        }
        // Every case runs at both sizes, each in a fresh window.
        for (const QSize size : {defaultWindow, smallestWindow}) {
            SCOPED_TRACE(size.width());
            ChatWindow window(chatState(transcript, c.runningShell), size);
            int cards = 0;
            for (const OCMessage& message : transcript)
                for (const OCMessagePart& part : message.parts) {
                    // Only tool parts get cards, and the count is checked after the loop.
                    if (part.type != u"tool")
                        continue;
                    ++cards;
                    SCOPED_TRACE(part.tool.value_or(QString()).toStdString());
                    // Rows are built only around what is in view, so each message is scrolled to
                    // and settled before its row is looked up.
                    window.list().scrollToMessage(message.id());
                    settle();
                    MessageRow* row = window.list().rowFor(message.id());
                    ASSERT_NE(row, nullptr);
                    QWidget* card = row->partView(part.id);
                    ASSERT_NE(card, nullptr);
                    EXPECT_TRUE(card->isVisible());
                    // The height the card asks for: heightForWidth at its current width when it
                    // reports one, its size hint otherwise; the card must be at least that tall.
                    const int needed = card->hasHeightForWidth() ? card->heightForWidth(card->width())
                                                                 : card->sizeHint().height();
                    EXPECT_GE(card->height(), needed);
                    // Over 20 pixels, so a card squeezed to almost nothing still fails.
                    EXPECT_GT(card->height(), 20);
                    // The card lies wholly inside its row, and the row at least partly in the
                    // viewport; the row's height is printed on failure.
                    EXPECT_TRUE(row->rect().contains(card->geometry())) << row->height();
                    EXPECT_TRUE(window.list().viewport()->rect().intersects(row->geometry()));
                }
            // Seven tool calls in the recording; the added running step makes eight.
            EXPECT_EQ(cards, c.runningShell ? 8 : 7);
            if (c.runningShell) {
                window.list().scrollToBottom();
                settle();
                saveScreenshot(&window.view, QStringLiteral("recorded-transcript-running-shell-%1").arg(size.width()));
            }
        }
    }

    // Screenshots of the recorded transcript at both sizes, first at the top of the list, then
    // scrolled to its end.
    for (const auto& [size, name] : {std::pair{defaultWindow, "recorded-transcript-default"},
                                     std::pair{smallestWindow, "recorded-transcript-smallest"}}) {
        ChatWindow window(chatState(recordedTranscript()), size);
        saveScreenshot(&window.view, QString::fromLatin1(name) + QStringLiteral("-top"));
        window.list().scrollToBottom();
        settle();
        saveScreenshot(&window.view, QString::fromLatin1(name) + QStringLiteral("-bottom"));
    }
}

// A card the user opened or closed is made again the same way when its row comes back.
TEST(RecordedTranscript, AToolCardKeepsWhatTheUserChoseWhenItsRowIsRebuilt)
{
    std::vector<OCMessage> transcript = recordedTranscript();
    // Copied by value before the loop below grows the transcript, since push_back can leave
    // pointers into it dangling.
    const OCMessagePart bash = *recordedTool(transcript, "bash");
    const OCMessagePart task = *recordedTool(transcript, "task");
    // Enough later messages that the first rows are let go when the list is scrolled to its end.
    for (int i = 0; i < 200; ++i) {
        // Each copy of the last message gets a zero-padded id (i = 7 gives "msg_later_007"), and
        // its part ids get that id appended, so no two rows or cards share an id.
        OCMessage later = transcript.back();
        later.info.id = QStringLiteral("msg_later_%1").arg(i, 3, 10, QChar(u'0'));
        for (OCMessagePart& part : later.parts)
            part.id += later.info.id;
        transcript.push_back(later);
    }
    ChatWindow window(chatState(transcript), defaultWindow);
    const QString firstStep = transcript[1].info.id; // holds the shell call
    const QString taskStep = transcript[4].info.id;
    // Scrolls the message into view, settles, then returns the part's card; null when the row is
    // not built or the part's view is not a ToolCallCard.
    auto cardFor = [&](const QString& messageId, const OCMessagePart& part) -> ToolCallCard* {
        window.list().scrollToMessage(messageId);
        settle();
        MessageRow* row = window.list().rowFor(messageId);
        return row ? qobject_cast<ToolCallCard*>(row->partView(part.id)) : nullptr;
    };

    ToolCallCard* shell = cardFor(firstStep, bash);
    ASSERT_NE(shell, nullptr);
    ASSERT_TRUE(shell->isExpanded()); // it has output
    // The shell card is closed through its button, as a user would close it, while the task card
    // below is flipped through setExpanded from whatever state it starts in.
    QTest::mouseClick(shell->findChild<QWidget*>(QStringLiteral("tool-call-expand-button")), Qt::LeftButton);
    ASSERT_FALSE(shell->isExpanded());
    ToolCallCard* taskCard = cardFor(taskStep, task);
    ASSERT_NE(taskCard, nullptr);
    const bool taskOpen = taskCard->isExpanded();
    taskCard->setExpanded(!taskOpen);

    // Scrolling past 200 later messages releases the first rows, which the two null checks confirm
    // before the rows are rebuilt.
    window.list().scrollToBottom();
    settle();
    ASSERT_EQ(window.list().rowFor(firstStep), nullptr); // let go
    ASSERT_EQ(window.list().rowFor(taskStep), nullptr);

    // Rebuilt by scrolling back; each card must come back in the state chosen before, not in its
    // default.
    shell = cardFor(firstStep, bash);
    ASSERT_NE(shell, nullptr);
    EXPECT_FALSE(shell->isExpanded());
    taskCard = cardFor(taskStep, task);
    ASSERT_NE(taskCard, nullptr);
    EXPECT_EQ(taskCard->isExpanded(), !taskOpen);
}

// The recorded shell command and an edit's path are shown whole above the buttons, wrapped where
// they must be; the buttons show their whole labels in both languages; the tooltip shows the
// command as typed, markup and all.
TEST(RecordedPermission, ShowsTheWholeCommandOrPathAndWholeButtonLabels)
{
    const std::vector<OCMessage> transcript = recordedTranscript();
    // The path of the recorded edit call, taken from its input.
    const QString editedPath = *recordedTool(transcript, "edit")->toolState->input->filePath;
    OCPermissionRequest bash = recordedPermission();
    // A hand-made edit request in the recorded session, with the path both as its pattern and in
    // its "filepath" metadata.
    OCPermissionRequest edit{QStringLiteral("per_edit"), bash.sessionID, QStringLiteral("edit"), {editedPath},
                             {{QStringLiteral("filepath"), editedPath}}};
    OCPermissionRequest deepEdit = edit;
    // A long path with no spaces (the prefix, "nested/" twelve times, then a long file name), so
    // it must wrap to fit.
    deepEdit.patterns = {QStringLiteral("/tmp/issue3-capture/run/project/") + QStringLiteral("nested/").repeated(12)
                         + QStringLiteral("component_with_a_rather_long_name.tsx")};
    OCPermissionRequest markup = bash;
    // Markup and a comment inside the command, which must show as plain characters with nothing
    // hidden or bolded.
    markup.metadata = {{QStringLiteral("command"), QStringLiteral("echo <b>ok</b> <!-- hidden --> && rm -rf ~/notes")}};

    struct Case {
        const char* name;
        OCPermissionRequest request;
        QString shown;
    };
    // Each request paired with the exact text its detail field must show.
    const std::vector<Case> cases{
        {"recorded shell command", bash, QStringLiteral("printf '\\033[32mhello\\033[0m\\n'; ls")},
        {"recorded edit path", edit, editedPath},
        {"deep edit path", deepEdit, deepEdit.patterns.front()},
        {"command with markup", markup, QStringLiteral("echo <b>ok</b> <!-- hidden --> && rm -rf ~/notes")},
    };
    // Four cases, two languages and two sizes: sixteen windows.
    for (const Case& c : cases)
        for (const AppLanguage language : {AppLanguage::en, AppLanguage::ru})
            for (const QSize size : {defaultWindow, smallestWindow}) {
                SCOPED_TRACE(std::string(c.name) + (language == AppLanguage::ru ? " ru " : " en ")
                             + std::to_string(size.width()));
                State state = chatState({});
                // The prompt is queued under the active session before the window is built, so the
                // view shows it from the start.
                state.pendingPrompts[*state.activeSessionID()].permissions = {c.request};
                ChatWindow window(state, size);
                // The language changes after building, then events settle, so the relabelled
                // buttons are laid out again before they are measured.
                window.context.setLanguage(language);
                settle();
                auto* prompt = window.view.findChild<PermissionPrompt*>();
                ASSERT_NE(prompt, nullptr);
                auto* detail = prompt->findChild<QTextEdit*>(QStringLiteral("permission-prompt-detail"));
                ASSERT_NE(detail, nullptr);
                EXPECT_EQ(detail->toPlainText(), c.shown);
                // All of it in view: nothing to scroll, inside the card, the card inside the window.
                EXPECT_EQ(detail->verticalScrollBar()->maximum(), 0);
                // A scroll range of zero and a viewport at least as tall as the document mean the
                // whole text is in view.
                EXPECT_GE(detail->viewport()->height(), int(detail->document()->size().height()));
                QWidget* card = prompt->findChild<QWidget*>(QStringLiteral("permission-prompt-card"));
                EXPECT_TRUE(card->rect().contains(detail->geometry()));
                EXPECT_TRUE(window.view.rect().contains(QRect(card->mapTo(&window.view, QPoint()), card->size())));
                // The tooltip, read back as shown text, begins with the text as typed.
                EXPECT_TRUE(shownText(detail->toolTip()).startsWith(c.shown));
                for (const char* name : {"permission-deny-button", "permission-once-button", "permission-always-button"}) {
                    auto* button = prompt->findChild<QPushButton*>(QString::fromLatin1(name));
                    ASSERT_NE(button, nullptr);
                    // A button at least as wide as its size hint shows its whole label; the label
                    // goes into the failure message.
                    EXPECT_GE(button->width(), button->sizeHint().width()) << name << " " << button->text().toStdString();
                    EXPECT_TRUE(card->rect().contains(button->geometry())) << name;
                }
                // Screenshots only for the recorded shell command and the deep path, picked by
                // their address in the vector.
                if (&c == &cases.front() || &c == &cases[2])
                    saveScreenshot(&window.view, QStringLiteral("recorded-permission-%1-%2-%3")
                                                     .arg(QString::fromLatin1(c.name).replace(u' ', u'-'))
                                                     .arg(language == AppLanguage::ru ? QStringLiteral("ru") : QStringLiteral("en"))
                                                     .arg(size.width()));
            }
}

// The recorded question, and the same with a long question and long option descriptions, in the
// smallest window: the window keeps its size, the card uses the width it has, every label shows
// all its lines and the "Other" field its full height; what does not fit scrolls.
TEST(RecordedQuestion, FitsTheSmallestWindowWithEveryFieldAtFullHeight)
{
    OCQuestionRequest recorded = recordedQuestion();
    OCQuestionRequest longer = recorded;
    OCQuestion& first = longer.questions.front();
    // The question is said fourteen times, separated by spaces; each description gets a suffix and
    // is repeated six times; five more options, "Shade 0" to "Shade 4", share the first long
    // description.
    first.question = (first.question + QStringLiteral(" ")).repeated(14).trimmed();
    for (OCQuestionOption& option : first.options)
        option.description = (option.description + QStringLiteral(", and said at some length")).repeated(6);
    for (int i = 0; i < 5; ++i)
        first.options.push_back({QStringLiteral("Shade %1").arg(i), first.options.front().description});

    struct Case {
        const char* name;
        OCQuestionRequest request;
    };
    // Each case at the smallest size first, then at the default.
    for (const Case& c : {Case{"recorded", recorded}, Case{"long", longer}})
        for (const QSize size : {smallestWindow, defaultWindow}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(size.width()));
            // The whole transcript sits behind the prompt, so the message list and the prompt
            // share the window's height.
            State state = chatState(recordedTranscript());
            state.pendingPrompts[*state.activeSessionID()].questions = {c.request};
            ChatWindow window(state, size);
            auto* prompt = window.view.findChild<QuestionPrompt*>();
            ASSERT_NE(prompt, nullptr);
            // "Other" picked: its field shows, with a typed answer.
            const int other = int(prompt->displayedOptions().size());
            // The "Other" row comes after the displayed options, its index equal to their count:
            // with two options it is "question-option-2".
            auto* otherRow = prompt->findChild<QWidget*>(QStringLiteral("question-option-%1").arg(other));
            ASSERT_NE(otherRow, nullptr);
            QTest::mouseClick(otherRow, Qt::LeftButton, {}, QPoint(8, 8));
            auto* field = prompt->findChild<QLineEdit*>(QStringLiteral("question-other-field"));
            ASSERT_NE(field, nullptr);
            QTest::keyClicks(field, QStringLiteral("Teal"));
            settle();

            // The window keeps its size; the prompt does not push it larger.
            EXPECT_EQ(window.view.size(), size);
            EXPECT_TRUE(field->isVisible());
            EXPECT_GE(field->height(), field->sizeHint().height());
            for (auto* label : prompt->findChildren<QLabel*>()) {
                if (!label->isVisible() || !label->wordWrap())
                    continue;
                // Each visible wrapped label is at least as tall as its text needs at its width;
                // the text goes into the failure message.
                EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
            }
            QWidget* card = prompt->findChild<QWidget*>(QStringLiteral("question-prompt-card"));
            // At least the prompt's width capped at 620, less 4 pixels of slack.
            EXPECT_GE(card->width(), std::min(620, prompt->width()) - 4); // the width it has, up to its maximum
            EXPECT_TRUE(window.view.rect().contains(QRect(prompt->mapTo(&window.view, QPoint()), prompt->size())));
            // The message list keeps some height beside the prompt.
            EXPECT_GT(window.list().height(), 0);
            for (const char* name : {"question-skip-button", "question-next-button"}) {
                auto* button = prompt->findChild<QPushButton*>(QString::fromLatin1(name));
                EXPECT_TRUE(button->isVisible()) << name;
                EXPECT_GE(button->width(), button->sizeHint().width()) << name;
            }
            saveScreenshot(&window.view, QStringLiteral("recorded-question-%1-%2")
                                             .arg(QString::fromLatin1(c.name))
                                             .arg(size.width()));
        }
}

// A command or a title that looks like markup shows in its tooltip as typed.
TEST(ToolCallCard, TooltipsShowTheCommandAndTitleAsTyped)
{
    UiContext context;
    // The part is copied before the temporary transcript it points into is destroyed at the end of
    // the statement.
    OCMessagePart bash = *recordedTool(recordedTranscript(), "bash");
    const QString command = QStringLiteral("echo <b>ok</b> <!-- hidden --> && rm -rf ~/notes");
    bash.toolState->input->command = command;
    bash.toolState->input->description = QStringLiteral("Say <i>ok</i>");
    ToolCallCard card(bash, false, QStringLiteral("/tmp/issue3-capture/run/project"), context);
    // Both tooltips, read back as shown text, must equal the command and the title exactly, tags
    // included.
    EXPECT_EQ(shownText(card.findChild<QLabel*>(QStringLiteral("tool-call-subtitle"))->toolTip()), command);
    EXPECT_EQ(shownText(card.findChild<QLabel*>(QStringLiteral("tool-call-title"))->toolTip()),
              QStringLiteral("Say <i>ok</i>"));
}

// A command the engine stopped (the user's Stop, its own time limit) neither succeeded nor failed:
// its card says so and shows the engine's note as a line of text. A command that failed is shown as
// the engine reports it, a completed call with what it printed.
TEST(RecordedShellCalls, AStoppedCommandReadsAsStoppedWithTheEnginesNoteAsText)
{
    struct Case {
        const char* fixture;
        QString symbol;
        QString output;
        QString note; // empty: none shown
    };
    // The aborted and timed-out commands show the stop symbol and the engine's note; the failed
    // one shows a checkmark with its output and no note.
    const Case cases[] = {
        {"transcript-shell-aborted.json", QStringLiteral("stop.circle.fill"), QStringLiteral("(no output)"),
         QStringLiteral("User aborted the command")},
        {"transcript-shell-timeout.json", QStringLiteral("stop.circle.fill"), QStringLiteral("started"),
         QStringLiteral("shell tool terminated command after exceeding timeout 2000 ms. If this command is expected to "
                        "take longer and is not waiting for interactive input, retry with a larger timeout value in "
                        "milliseconds.")},
        {"transcript-shell-failed.json", QStringLiteral("checkmark.circle.fill"), QStringLiteral("oops"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const auto transcript = json::decode<std::vector<OCMessage>>(engineFixture(c.fixture));
        const OCMessagePart* bash = recordedTool(transcript, "bash");
        ASSERT_NE(bash, nullptr);
        State state = chatState(transcript);
        // These fixtures carry their own session, so the selection follows the first message's.
        state.selection = AppFeature::Selection::chat(transcript.front().info.sessionID);
        ChatWindow window(state, defaultWindow);
        QString stepId;
        // Finds the message holding the recorded shell part by its id.
        for (const OCMessage& message : transcript)
            for (const OCMessagePart& part : message.parts)
                if (part.id == bash->id)
                    stepId = message.id();
        // Read without scrolling, so the row must already be built in the first view at the
        // default size.
        MessageRow* row = window.list().rowFor(stepId);
        ASSERT_NE(row, nullptr);
        auto* card = qobject_cast<ToolCallCard*>(row->partView(bash->id));
        ASSERT_NE(card, nullptr);
        EXPECT_TRUE(card->isExpanded());
        EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("tool-call-status-icon"))->property(IconRegistry::symbolProperty),
                  c.symbol);
        // The texts of every visible label that has text, joined into the failure messages below.
        QStringList shown;
        for (const QLabel* label : card->findChildren<QLabel*>())
            if (label->isVisible() && !label->text().isEmpty())
                shown << label->text();
        EXPECT_TRUE(shown.contains(c.output)) << shown.join(u'|').toStdString();
        auto* note = card->findChild<QLabel*>(QStringLiteral("tool-call-note"));
        ASSERT_NE(note, nullptr);
        // The note label exists in every case but is visible only when a note is expected.
        EXPECT_EQ(note->isVisible(), !c.note.isEmpty());
        if (!c.note.isEmpty()) {
            EXPECT_EQ(note->text(), c.note);
        }
        // No label shows "shell_metadata" in any case.
        EXPECT_FALSE(shown.join(u'\n').contains(QStringLiteral("shell_metadata"))) << shown.join(u'|').toStdString();
        // The error label stays hidden, for the stopped and the failed commands alike.
        EXPECT_FALSE(card->findChild<QLabel*>(QStringLiteral("tool-call-error"))->isVisible());
        // Named by the fixture without its extension, for example
        // "recorded-shell-transcript-shell-aborted".
        saveScreenshot(&window.view, QStringLiteral("recorded-shell-%1").arg(QString::fromLatin1(c.fixture).section(u'.', 0, 0)));
    }
}

} // namespace chat_fixture_widget_tests
