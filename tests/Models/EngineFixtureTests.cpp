/*
 * Checks that the model types decode answers and events recorded from the engine: a full
 * transcript with every kind of part, stopped and failed shell commands, error messages, sessions,
 * session statuses, file lists and contents, the recorded event stream and pending prompts. Each
 * test loads a fixture through engineFixture or recordedEventData, decodes it with json::decode or
 * SidecarEvent::parse, and compares fields and derived values such as toolDisplayName and
 * toolPresentation against literals. The helper toolPart finds a tool call by name across a
 * transcript. The two session ids tie records from different fixtures together, and several tests
 * encode what they decoded and expect the same values back.
 */
#include "EngineFixtures.h"
#include "EngineTestPrinting.h"
#include "Models/OCFileContent.h"
#include "Models/OCFileNode.h"
#include "Models/OCMessage.h"
#include "Models/OCShellStop.h"
#include "Models/OCSession.h"
#include "Models/OCSessionStatus.h"
#include "Models/SidecarEvent.h"

#include <map>

namespace engine_fixture_tests {

namespace {

// Id of the user's chat as the fixtures record it; the transcript, the sessions list, the statuses
// and the events all name it, so one constant checks that they agree.
const QString mainSession = QStringLiteral("ses_d8f38fd68ffeV1Khn1pp0Oc5cb");
// Id of the sub-agent session, which appears both as the task tool's metadata sessionId and as the
// last entry of sessions.json.
const QString childSession = QStringLiteral("ses_d8f38ef43ffepFWb2ZKy9M4a4f");

// Returns the first part, in message order and then part order, whose tool name equals tool, or
// nullptr when none matches; the pointer points into transcript and is valid only while that
// vector lives unchanged.
const OCMessagePart* toolPart(const std::vector<OCMessage>& transcript, const char* tool)
{
    for (const auto& message : transcript)
        for (const auto& part : message.parts)
            if (part.tool == QLatin1StringView(tool))
                return &part;
    return nullptr;
}

} // namespace

TEST(EngineFixtures, TranscriptDecodesWithEveryKindOfPart)
{
    // transcript.json holds one recorded turn of nine messages, from the user's prompt to the
    // assistant's closing answer.
    const auto transcript = json::decode<std::vector<OCMessage>>(engineFixture("transcript.json"));
    ASSERT_EQ(transcript.size(), 9u);

    const OCMessage& user = transcript[0];
    EXPECT_EQ(user.role(), QStringLiteral("user"));
    EXPECT_EQ(user.textContent(), QStringLiteral("Start the tour"));
    EXPECT_EQ(user.info.agent, QStringLiteral("build"));
    // The user's message does not count as completed, while the assistant message below does.
    EXPECT_FALSE(user.isCompleted());

    const OCMessage& first = transcript[1];
    EXPECT_EQ(first.role(), QStringLiteral("assistant"));
    EXPECT_TRUE(first.isCompleted());
    EXPECT_EQ(first.info.sessionID, mainSession);
    // The recorded total agrees with its parts: 120 input + 30 output + 0 reasoning = 150.
    EXPECT_EQ(first.info.tokens, (OCTokens{.input = 120, .output = 30, .reasoning = 0, .total = 150}));
    EXPECT_EQ(first.info.cost, 0.0);
    std::vector<QString> types;
    for (const auto& part : first.parts)
        types.push_back(part.type);
    // The parts keep the order the engine sent: a step opens, reasoning and text follow, then the
    // tool call, and the step closes.
    EXPECT_EQ(types, (std::vector<QString>{QStringLiteral("step-start"), QStringLiteral("reasoning"), QStringLiteral("text"),
                                           QStringLiteral("tool"), QStringLiteral("step-finish")}));
    EXPECT_EQ(first.parts[1].text, QStringLiteral("The user wants a tour. I will run a command first."));
    // textContent takes the text part, not the reasoning text held at parts[1], so it gives the
    // shorter sentence.
    EXPECT_EQ(first.textContent(), QStringLiteral("Let me look around."));
    EXPECT_EQ(first.toolParts().size(), 1u);

    EXPECT_EQ(transcript.back().textContent(), QStringLiteral("All done: greeting updated."));
    // The completion time is kept as milliseconds since the epoch in a double.
    EXPECT_EQ(transcript.back().info.time.completed, 1797188426076.0);

    // Every tool of the turn finished, and each card shows what it should.
    for (const auto& message : transcript)
        for (const auto& part : message.toolParts())
            EXPECT_EQ(part.toolStatus(), OCMessagePart::ToolStatus::completed) << part.tool->toStdString();

    // Each tool lookup asserts before use, because the lines after it dereference the returned
    // pointer.
    const OCMessagePart* bash = toolPart(transcript, "bash");
    ASSERT_NE(bash, nullptr);
    EXPECT_EQ(bash->callID, QStringLiteral("call_bash"));
    EXPECT_EQ(bash->toolState->metadata->exit, 0);
    // For bash the display name is the command as written, its backslash escapes left as text
    // rather than interpreted.
    EXPECT_EQ(bash->toolDisplayName(), QStringLiteral("printf '\\033[32mhello\\033[0m\\n'; ls"));
    // The card holds the command's output as raw code: the greeting line, then one listed file per
    // line.
    EXPECT_EQ(bash->toolPresentation(), (OCToolPresentation{OCToolPresentation::RawCode{QStringLiteral("hello\nREADME.md\nlogo.png\nsrc")}}));

    const OCMessagePart* todo = toolPart(transcript, "todowrite");
    ASSERT_NE(todo, nullptr);
    const OCToolPresentation todoCard = todo->toolPresentation();
    // get_if gives nullptr when the output variant holds another alternative, so the assert stops
    // the test before items is read.
    const auto* todos = std::get_if<OCToolPresentation::Todos>(&todoCard.output);
    ASSERT_NE(todos, nullptr);
    ASSERT_EQ(todos->items.size(), 3u);
    EXPECT_EQ(todos->items[1], (OCTodo{QStringLiteral("Fix the greeting"), QStringLiteral("in_progress"), QStringLiteral("medium")}));

    const OCMessagePart* edit = toolPart(transcript, "edit");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->toolDisplayName(), QStringLiteral("README.md"));
    // The edit reported a diagnostics list that is present and empty, not absent.
    EXPECT_TRUE(edit->toolState->metadata->diagnostics->empty());
    const OCToolPresentation editCard = edit->toolPresentation();
    // The edit card's output is raw code holding the diff text.
    const auto* diff = std::get_if<OCToolPresentation::RawCode>(&editCard.output);
    ASSERT_NE(diff, nullptr);
    // The diff starts at the Index header for the edited file and ends at the removed and added
    // greeting lines.
    EXPECT_TRUE(diff->text.startsWith(QStringLiteral("Index: /tmp/issue3-capture/run/project/README.md")));
    EXPECT_TRUE(diff->text.endsWith(QStringLiteral("-Hello world\n+Hello, QueltCode")));

    const OCMessagePart* task = toolPart(transcript, "task");
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->toolState->input->subagentType, QStringLiteral("general"));
    EXPECT_EQ(task->toolState->metadata->sessionId, childSession);
    // A task card has no output of its own.
    EXPECT_EQ(task->toolPresentation(), (OCToolPresentation{OCToolPresentation::None{}}));

    // The engine leaves "multiple" out of a single-choice question.
    const OCMessagePart* question = toolPart(transcript, "question");
    ASSERT_NE(question, nullptr);
    const auto& questions = *question->toolState->input->questions;
    ASSERT_EQ(questions.size(), 2u);
    // The missing key decodes as false instead of failing the question.
    EXPECT_FALSE(questions[0].multiple);
    EXPECT_TRUE(questions[1].multiple);
    // custom is optional and stays empty when the key is absent.
    EXPECT_FALSE(questions[0].custom.has_value());
    EXPECT_EQ(questions[1].options[0], (OCQuestionOption{QStringLiteral("Emoji"), QStringLiteral("Add an emoji")}));
    // The question card lists each question with its chosen answers, several answers joined by ",
    // " and a blank line between questions: "Which colour…?\nGreen\n\nWhich extras?\nEmoji, Bold".
    EXPECT_EQ(question->toolPresentation(),
              (OCToolPresentation{OCToolPresentation::RawCode{
                  QStringLiteral("Which colour should the greeting use?\nGreen\n\nWhich extras?\nEmoji, Bold")}}));

    const OCMessagePart* write = toolPart(transcript, "write");
    ASSERT_NE(write, nullptr);
    // For write the display name is the written file's path, and the card shows the content
    // written.
    EXPECT_EQ(write->toolDisplayName(), QStringLiteral("src/new.txt"));
    EXPECT_EQ(write->toolPresentation(), (OCToolPresentation{OCToolPresentation::RawCode{QStringLiteral("fresh file")}}));

    const OCMessagePart* read = toolPart(transcript, "read");
    ASSERT_NE(read, nullptr);
    // The read recorded an empty list of loaded files, which decodes as empty rather than absent.
    EXPECT_EQ(read->toolState->metadata->loaded, std::vector<QString>{});
    // A read card shows no output.
    EXPECT_EQ(read->toolPresentation(), (OCToolPresentation{OCToolPresentation::None{}}));

    // What decodes encodes back to the same values.
    EXPECT_EQ(json::decode<std::vector<OCMessage>>(json::encode(transcript)), transcript);
}

// The engine records a command it stopped, by the user's abort or its own time limit, as completed
// with no exit code and its note appended in tags; a command that failed keeps its exit code.
TEST(EngineFixtures, AStoppedShellCommandGivesItsNoteApartFromItsOutput)
{
    // One recorded shell ending: the fixture, the note shellStopNote should find, and the text the
    // card should show without that note.
    struct Case {
        const char* fixture;
        std::optional<QString> note;
        QString shown;
    };
    // The abort and the timeout each carry a note; the failed command and the ordinary run in
    // transcript.json carry none, yet every case is completed.
    const Case cases[] = {
        {"transcript-shell-aborted.json", QStringLiteral("User aborted the command"), QStringLiteral("(no output)")},
        {"transcript-shell-timeout.json",
         QStringLiteral("shell tool terminated command after exceeding timeout 2000 ms. If this command is expected to "
                        "take longer and is not waiting for interactive input, retry with a larger timeout value in "
                        "milliseconds."),
         QStringLiteral("started")},
        {"transcript-shell-failed.json", std::nullopt, QStringLiteral("oops")},
        {"transcript.json", std::nullopt, QStringLiteral("hello\nREADME.md\nlogo.png\nsrc")},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE names the fixture in any failure raised during this pass of the loop.
        SCOPED_TRACE(c.fixture);
        const auto transcript = json::decode<std::vector<OCMessage>>(engineFixture(c.fixture));
        const OCMessagePart* bash = toolPart(transcript, "bash");
        // ASSERT_NE returns from the whole test, so a fixture without a bash part also skips the
        // cases after it.
        ASSERT_NE(bash, nullptr);
        EXPECT_EQ(bash->toolStatus(), OCMessagePart::ToolStatus::completed);
        // shellStopNote gives the tagged note's text, or nullopt when the output holds none.
        EXPECT_EQ(shellStopNote(*bash), c.note);
        // The card text leaves the note out; the aborted command shows "(no output)" and the
        // timed-out one only what it printed.
        EXPECT_EQ(bash->toolPresentation(), (OCToolPresentation{OCToolPresentation::RawCode{c.shown}}));
    }
}

TEST(EngineFixtures, ErrorsCarryTheirTextFromData)
{
    // The refused turn has two messages, the second of which carries the error.
    const auto refused = json::decode<std::vector<OCMessage>>(engineFixture("transcript-api-error.json"));
    ASSERT_EQ(refused.size(), 2u);
    // The error's name and message both come from the recorded data.
    EXPECT_EQ(refused[1].info.error, (OCError{QStringLiteral("APIError"), QStringLiteral("Insufficient balance for this plan")}));

    const auto aborted = json::decode<std::vector<OCMessage>>(engineFixture("transcript-aborted.json"));
    ASSERT_EQ(aborted.size(), 2u);
    EXPECT_EQ(aborted[1].info.error, (OCError{QStringLiteral("MessageAbortedError"), QStringLiteral("Aborted")}));
    // The aborted message keeps the text it had before the abort.
    EXPECT_TRUE(aborted[1].textContent().startsWith(QStringLiteral("Working slowly")));
}

TEST(EngineFixtures, SessionsIncludingTheSubAgentSession)
{
    // session-created.json is a single session object, while sessions.json below is a list of
    // them.
    const auto created = json::decode<OCSession>(engineFixture("session-created.json"));
    EXPECT_EQ(created.id, mainSession);
    EXPECT_EQ(created.title, QStringLiteral("New session - 2026-12-13T19:00:20.247Z"));
    // Only created is set here, so the decoded time must have its other fields at their defaults
    // for the comparison to hold.
    EXPECT_EQ(created.time, (OCTime{.created = 1797188420247.0}));
    EXPECT_EQ(created.directory, QStringLiteral("/tmp/issue3-capture/run/project"));

    // The sub-agent session's permission rules (an array) leave the field absent, not the list failed.
    const auto sessions = json::decode<std::vector<OCSession>>(engineFixture("sessions.json"));
    ASSERT_EQ(sessions.size(), 4u);
    // The sub-agent session is the last of the four.
    const OCSession& child = sessions[3];
    EXPECT_EQ(child.id, childSession);
    EXPECT_EQ(child.title, QStringLiteral("List files (@general subagent)"));
    EXPECT_FALSE(child.permission.has_value());
    // The sub-agent's session names the chat that started it; the user's own chats name none.
    EXPECT_EQ(child.parentID, mainSession);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_FALSE(sessions[i].parentID.has_value()) << i;
    // The main chat sits third in the list, under the title the capture gave it.
    EXPECT_EQ(sessions[2].id, mainSession);
    EXPECT_EQ(sessions[2].title, QStringLiteral("Capture session"));
    // The list encodes and decodes back to equal sessions.
    EXPECT_EQ(json::decode<std::vector<OCSession>>(json::encode(sessions)), sessions);
}

TEST(EngineFixtures, SessionStatuses)
{
    using Statuses = std::map<QString, OCSessionStatus>;
    // A status answer maps session ids to statuses; the busy answer holds only the main chat.
    EXPECT_EQ(json::decode<Statuses>(engineFixture("session-status-busy.json")),
              (Statuses{{mainSession, OCSessionStatus{QStringLiteral("busy")}}}));
    const auto retry = json::decode<Statuses>(engineFixture("session-status-retry.json"));
    ASSERT_EQ(retry.size(), 1u);
    // Besides its type, a retry status carries a count, a message and a millisecond time.
    EXPECT_EQ(retry.begin()->second, (OCSessionStatus{QStringLiteral("retry"), 1, QStringLiteral("Service overloaded, try again"),
                                                      1797188429774.0}));
    // The idle fixture decodes to an empty map.
    EXPECT_TRUE(json::decode<Statuses>(engineFixture("session-status-idle.json")).empty());
}

TEST(EngineFixtures, FileListsAndContents)
{
    const auto root = json::decode<std::vector<OCFileNode>>(engineFixture("files-root.json"));
    ASSERT_EQ(root.size(), 4u);
    // For the directory entry, path keeps a trailing slash that name leaves out.
    EXPECT_EQ(root[1].path, QStringLiteral("src/"));
    EXPECT_EQ(root[1].name(), QStringLiteral("src"));
    EXPECT_TRUE(root[1].isDirectory());
    EXPECT_EQ(root[2].name(), QStringLiteral("logo.png"));
    EXPECT_FALSE(root[2].isDirectory());
    // size is optional and absent for the image entry.
    EXPECT_FALSE(root[2].size.has_value());
    const auto src = json::decode<std::vector<OCFileNode>>(engineFixture("files-src.json"));
    ASSERT_EQ(src.size(), 2u);
    EXPECT_EQ(src[0].name(), QStringLiteral("main.c"));

    const auto text = json::decode<OCFileContent>(engineFixture("file-content-text.json"));
    EXPECT_TRUE(text.isText());
    EXPECT_EQ(text.content, QStringLiteral("# Demo\n\nHello, QueltCode"));
    // Text content has no decoded bytes.
    EXPECT_FALSE(text.decodedBytes().has_value());

    const auto binary = json::decode<OCFileContent>(engineFixture("file-content-binary.json"));
    EXPECT_TRUE(binary.isBinary());
    EXPECT_EQ(binary.mimeType, QStringLiteral("image/png"));
    // Binary content gives 70 decoded bytes starting with the PNG signature; the assert guards the
    // dereferences that follow.
    ASSERT_TRUE(binary.decodedBytes().has_value());
    EXPECT_TRUE(binary.decodedBytes()->startsWith("\x89PNG\r\n"));
    EXPECT_EQ(binary.decodedBytes()->size(), 70);

    const auto missing = json::decode<OCFileContent>(engineFixture("file-content-missing.json"));
    // A missing file decodes as type text with no content.
    EXPECT_EQ(missing, (OCFileContent{QStringLiteral("text"), QString()}));
}

TEST(EngineFixtures, RecordedEventStreamParses)
{
    const auto data = recordedEventData();
    // events.sse gives 404 data lines; the counts below pin how many events of some types there
    // were.
    ASSERT_EQ(data.size(), 404u);
    std::map<QString, int> counts;
    std::vector<SidecarEvent> events;
    for (const auto& text : data) {
        auto event = SidecarEvent::parse(text);
        ASSERT_TRUE(event.has_value()) << text.left(200).toStdString();
        // counts[type] starts at zero the first time a type is seen.
        ++counts[event->type];
        events.push_back(std::move(*event));
    }
    EXPECT_EQ(counts[QStringLiteral("sync")], 136);
    EXPECT_EQ(counts[QStringLiteral("message.part.delta")], 17);
    EXPECT_EQ(counts[QStringLiteral("server.heartbeat")], 2);
    EXPECT_EQ(counts[QStringLiteral("plugin.added")], 45);

    // The first event comes without a directory; later ones name the project folder.
    EXPECT_EQ(events.front().type, QStringLiteral("server.connected"));
    EXPECT_FALSE(events.front().directory.has_value());

    // Every record the engine sends decodes on its own.
    std::map<QString, QString> streamed; // part id -> text merged from deltas
    for (const auto& event : events) {
        const auto& p = event.properties;
        SCOPED_TRACE(event.type.toStdString());
        if (event.type == QLatin1StringView("message.updated")) {
            EXPECT_TRUE(p.info.has_value());
            // The message and session ids given next to info must match those inside it.
            EXPECT_EQ(p.messageID, p.info->id);
            EXPECT_EQ(p.sessionID, p.info->sessionID);
        } else if (event.type == QLatin1StringView("message.part.updated")) {
            ASSERT_TRUE(p.part.has_value());
            EXPECT_EQ(p.partID, p.part->id);
            EXPECT_TRUE(p.messageID.has_value());
            EXPECT_TRUE(p.sessionID.has_value());
        } else if (event.type == QLatin1StringView("message.part.delta")) {
            EXPECT_EQ(p.field, QStringLiteral("text"));
            // A delta needs all four ids and its text before it is merged.
            ASSERT_TRUE(p.partID && p.delta && p.messageID && p.sessionID);
            // Deltas are appended in stream order, so each part id collects its text as streamed.
            streamed[*p.partID] += *p.delta;
        } else if (event.type == QLatin1StringView("session.status")) {
            ASSERT_TRUE(p.status.has_value());
            EXPECT_TRUE(p.sessionID.has_value());
        } else if (event.type == QLatin1StringView("session.error")) {
            ASSERT_TRUE(p.error.has_value());
            EXPECT_TRUE(p.error->message.has_value());
        } else if (event.type == QLatin1StringView("session.created") || event.type == QLatin1StringView("session.updated")) {
            EXPECT_EQ(event.directory, QStringLiteral("/tmp/issue3-capture/run/project"));
        }
        if (event.type != QLatin1StringView("permission.asked")) {
            // Only permission.asked events may carry a permission request.
            EXPECT_FALSE(p.permission.has_value());
        }
        // A session's info is the session: its id must not pass for a message id.
        if (event.type.startsWith(QLatin1StringView("session."))) {
            // googletest evaluates the streamed message only when the check fails, and then
            // messageID holds a value.
            EXPECT_FALSE(p.messageID.has_value()) << p.messageID->toStdString();
        }
    }

    // Deltas merged by part id give the texts the parts end with.
    const auto transcript = json::decode<std::vector<OCMessage>>(engineFixture("transcript.json"));
    // operator[] yields an empty string for a part that streamed no deltas, which would fail the
    // comparison.
    EXPECT_EQ(streamed[transcript[1].parts[1].id], *transcript[1].parts[1].text); // reasoning
    EXPECT_EQ(streamed[transcript[1].parts[2].id], *transcript[1].parts[2].text); // text
    // The final answer's text part is its second part, at index 1.
    EXPECT_EQ(streamed[transcript.back().parts[1].id], QStringLiteral("All done: greeting updated."));

    // Returns an iterator to the first event of the given type, or events.end() when there is
    // none.
    auto find = [&](const char* type) {
        return std::find_if(events.begin(), events.end(), [&](const SidecarEvent& e) { return e.type == QLatin1StringView(type); });
    };
    const auto asked = find("permission.asked");
    ASSERT_NE(asked, events.end());
    ASSERT_TRUE(asked->properties.permission.has_value());
    const OCPermissionRequest& request = *asked->properties.permission;
    EXPECT_EQ(request.permission, QStringLiteral("bash"));
    EXPECT_EQ(request.sessionID, mainSession);
    EXPECT_EQ(request.patterns, (std::vector<QString>{QStringLiteral("printf '\\033[32mhello\\033[0m\\n'"), QStringLiteral("ls")}));
    // displayDetail joins the patterns with "; ", which for these two rebuilds the command line of
    // the bash call.
    EXPECT_EQ(request.displayDetail(), QStringLiteral("printf '\\033[32mhello\\033[0m\\n'; ls"));

    const auto replied = find("permission.replied");
    ASSERT_NE(replied, events.end());
    // The reply names the request it answers by the request's id.
    EXPECT_EQ(replied->properties.requestID, request.id);
    EXPECT_EQ(replied->properties.reply, QStringLiteral("once"));

    const auto questionAsked = find("question.asked");
    ASSERT_NE(questionAsked, events.end());
    EXPECT_EQ(questionAsked->properties.sessionID, mainSession);
    const auto questionReplied = find("question.replied");
    ASSERT_NE(questionReplied, events.end());
    // The question's reply carries its request id, which has the que_ prefix.
    EXPECT_TRUE(questionReplied->properties.requestID->startsWith(QStringLiteral("que_")));

    const auto error = find("session.error");
    ASSERT_NE(error, events.end());
    EXPECT_EQ(error->properties.error, (OCError{QStringLiteral("APIError"), QStringLiteral("Insufficient balance for this plan")}));

    // The sub-agent's session goes idle first, then the main one.
    std::vector<QString> idled;
    for (const auto& event : events)
        if (event.type == QLatin1StringView("session.idle"))
            idled.push_back(event.properties.sessionID.value_or(QString()));
    ASSERT_GE(idled.size(), 2u);
    EXPECT_EQ(idled[0], childSession);
    EXPECT_EQ(idled[1], mainSession);
}

TEST(EngineFixtures, PendingPromptsMatchTheirRecords)
{
    // The engine's pending-question list carries the same question objects as the tool input,
    // "multiple" left out of the single-choice one.
    const QJsonArray pending = json::parse(engineFixture("questions-pending.json")).toArray();
    ASSERT_EQ(pending.size(), 1);
    // Only the questions value of the first pending entry is decoded, without the record around
    // it.
    const auto questions = json::decodeValue<std::vector<OCQuestion>>(pending.at(0).toObject().value(QStringLiteral("questions")));
    // Each option is a label and a description, as OCQuestionOption is built above.
    const std::vector<OCQuestion> expected{
        {QStringLiteral("Which colour should the greeting use?"),
         QStringLiteral("Colour"),
         {{QStringLiteral("Green"), QStringLiteral("Friendly")}, {QStringLiteral("Red"), QStringLiteral("Loud")}},
         false,
         std::nullopt},
        {QStringLiteral("Which extras?"),
         QStringLiteral("Extras"),
         {{QStringLiteral("Emoji"), QStringLiteral("Add an emoji")}, {QStringLiteral("Bold"), QStringLiteral("Bold text")}},
         true,
         std::nullopt},
    };
    EXPECT_EQ(questions, expected);

    // A pending permission, given as the properties of a "permission.asked" event, builds the
    // same request as the event the engine streamed for it.
    const QJsonArray permissions = json::parse(engineFixture("permissions-pending.json")).toArray();
    ASSERT_EQ(permissions.size(), 1);
    // Wrapping the pending entry as the properties of a permission.asked object lets
    // SidecarEvent::parse read it as it reads a streamed event.
    QJsonObject bare{{QStringLiteral("type"), QStringLiteral("permission.asked")},
                     {QStringLiteral("properties"), permissions.at(0)}};
    const auto fromList = SidecarEvent::parse(QJsonDocument(bare).toJson(QJsonDocument::Compact));
    ASSERT_TRUE(fromList && fromList->properties.permission);
    std::optional<OCPermissionRequest> streamed;
    // The loop keeps the request of the last permission.asked event in the stream.
    for (const auto& text : recordedEventData())
        if (auto event = SidecarEvent::parse(text); event && event->type == QLatin1StringView("permission.asked"))
            streamed = event->properties.permission;
    ASSERT_TRUE(streamed.has_value());
    EXPECT_EQ(*fromList->properties.permission, *streamed);
    // A bash request has the title "Run command".
    EXPECT_EQ(streamed->displayTitle(), QStringLiteral("Run command"));
}

} // namespace engine_fixture_tests
