/*
 * Checks decoding and encoding of a tool call's state. Only status is required; unknown statuses
 * are kept, and members the types do not hold are dropped on encoding. A failure throws
 * json::DecodingError naming the JSON path of the bad value and a reason. The input written by a
 * model decodes leniently, value by value, while members the engine writes stay strict. The tests
 * use decodeText, json::decode, json::encode and failurePath, and most check that what decodes
 * encodes back and decodes to an equal value.
 */
#include "EngineTestPrinting.h"
#include "Models/OCMessagePart.h"

#include <gtest/gtest.h>

namespace oc_tool_state_tests {

TEST(OCToolState, MinimalStateRoundTripsAlone)
{
    // Only status is present, so every optional member stays absent, and encoding writes nothing
    // but status.
    const auto state = decodeText<OCToolState>(R"({"status":"running"})");
    EXPECT_EQ(state, OCToolState{QStringLiteral("running")});
    EXPECT_EQ(json::encode(state), QByteArray(R"({"status":"running"})"));

    // An unknown status is kept and written back; the part reads it as pending.
    const auto cancelled = decodeText<OCToolState>(R"({"status":"cancelled"})");
    EXPECT_EQ(cancelled.status, QStringLiteral("cancelled"));
    EXPECT_EQ(json::encode(cancelled), QByteArray(R"({"status":"cancelled"})"));
    // The part carries just a state, and toolStatus maps any status it does not know to pending,
    // although the state still holds "cancelled".
    const OCMessagePart part{.id = QStringLiteral("p"), .type = QStringLiteral("tool"), .toolState = cancelled};
    EXPECT_EQ(part.toolStatus(), OCMessagePart::ToolStatus::pending);
}

// Paths start at $, add .name for a member and [i] for an array element; a map key such as "a.c"
// is appended after a dot without escaping. Reasons are matched by prefix only, so they may carry
// more detail. Integers accept neither strings nor fractions, and 1e30 is rejected as beyond 64
// bits.
TEST(OCToolState, FailuresNameTheirPath)
{
    struct Case {
        const char* json;
        const char* path;
        const char* reason;
    };
    const Case cases[] = {
        {R"({})", "$.status", "missing required key"},
        {R"({"status":null})", "$.status", "required value is null"},
        {R"({"status":3})", "$.status", "expected a string"},
        {R"({"status":"running","metadata":[]})", "$.metadata", "expected an object"},
        {R"({"status":"running","time":5})", "$.time", "expected an object"},
        {R"({"status":"running","metadata":{"truncated":1}})", "$.metadata.truncated", "expected a Boolean"},
        {R"({"status":"running","time":{"compacted":"yes"}})", "$.time.compacted", "expected a Boolean or a time stamp"},
        {R"({"status":"running","metadata":{"exit":"0"}})", "$.metadata.exit", "expected an integer"},
        {R"({"status":"running","metadata":{"count":2.5}})", "$.metadata.count", "expected an integer within 64 bits"},
        {R"({"status":"running","metadata":{"matches":1e30}})", "$.metadata.matches", "expected an integer within 64 bits"},
        {R"({"status":"running","metadata":{"diagnostics":[]}})", "$.metadata.diagnostics", "expected an object"},
        {R"({"status":"running","metadata":{"diagnostics":{"a.c":{}}}})", "$.metadata.diagnostics.a.c", "expected an array"},
        {R"({"status":"running","metadata":{"diagnostics":{"a.c":[{"range":{"end":{"line":0,"character":0}}}]}}})",
         "$.metadata.diagnostics.a.c[0].range.start", "missing required key"},
        {R"({"status":"running","metadata":{"diagnostics":{"a.c":[{"range":{"start":{"line":0}}}]}}})",
         "$.metadata.diagnostics.a.c[0].range.start.character", "missing required key"},
        {R"({"status":"running","metadata":{"diagnostics":{"a.c":[{"severity":"1"}]}}})",
         "$.metadata.diagnostics.a.c[0].severity", "expected an integer"},
        {R"({"status":"running","metadata":{"files":[{"additions":"3"}]}})", "$.metadata.files[0].additions", "expected an integer"},
        {R"({"status":"running","metadata":{"loaded":["a",1]}})", "$.metadata.loaded[1]", "expected a string"},
        {R"({"status":"running","metadata":{"answers":[["a"],"b"]}})", "$.metadata.answers[1]", "expected an array"},
        {R"({"status":"running","metadata":{"todos":[{"content":"a","status":"pending"}]}})",
         "$.metadata.todos[0].priority", "missing required key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // A decode that does not throw is recorded as a failure without stopping the loop, so each
        // case is reported on its own.
        try {
            json::decode<OCToolState>(QByteArray(c.json));
            ADD_FAILURE() << "decoded";
        } catch (const json::DecodingError& error) {
            EXPECT_EQ(error.path(), QString::fromLatin1(c.path));
            EXPECT_TRUE(error.reason().startsWith(QString::fromLatin1(c.reason))) << error.reason().toStdString();
        }
    }
}

// The input is what a model wrote; the engine keeps it verbatim when it breaks the tool's schema
// and answers the call with an error. Whatever of it does not decode is absent; the state stands.
TEST(OCToolState, InputThatBreaksItsSchemaDecodesWhatFits)
{
    const auto todo = [](const char* content, const char* status, const char* priority) {
        return OCTodo{QString::fromUtf8(content), QString::fromUtf8(status), QString::fromUtf8(priority)};
    };
    // multiple defaults to false and the last member to nullopt, matching a question whose flags
    // were absent or of the wrong type.
    const auto question = [](const char* text, const char* header, std::vector<OCQuestionOption> options, bool multiple = false) {
        return OCQuestion{QString::fromUtf8(text), QString::fromUtf8(header), std::move(options), multiple, std::nullopt};
    };
    const OCQuestionOption yes{QStringLiteral("Yes"), QStringLiteral("Go on")};
    struct Case {
        const char* input;
        OCToolInput expected;
    };
    const Case cases[] = {
        // Seen from the engine: edit with a text flag, todowrite without priority, question without header.
        {R"({"filePath":"/w/a.c","oldString":"a","newString":"b","replaceAll":"yes"})", {.filePath = QStringLiteral("/w/a.c")}},
        {R"({"todos":[{"content":"Fix it","status":"pending"},{"content":"Test","status":"done","priority":"low"}]})",
         {.todos = std::vector{todo("Fix it", "pending", ""), todo("Test", "done", "low")}}},
        {R"({"questions":[{"question":"Proceed?","options":[{"label":"Yes","description":"Go on"}]}]})",
         {.questions = std::vector{question("Proceed?", "", {yes})}}},
        // Wrong types anywhere: the value is absent, its neighbours stay.
        {R"({"command":["ls"],"description":"List","workdir":5})", {.description = QStringLiteral("List")}},
        {R"({"todos":"none","questions":{"q":1},"path":"/w"})", {.path = QStringLiteral("/w")}},
        {R"({"todos":[7,null,"x",{"content":"a","status":"pending","priority":1}]})", {.todos = std::vector{todo("a", "pending", "")}}},
        {R"({"questions":[{"question":"Which?","header":"Pick","multiple":"yes","custom":"no",
                           "options":[{"label":"Yes","description":"Go on"},"No",{"description":3}]}]})",
         {.questions = std::vector{question("Which?", "Pick", {yes, OCQuestionOption{}})}}},
        {R"({"questions":[{"question":"Many?","header":"h","options":"A, B","multiple":true}]})",
         {.questions = std::vector{question("Many?", "h", {}, true)}}},
        {R"({})", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        // Each input is spliced into an error state, so the status, error text and lenient input
        // are all checked on one decode.
        const QByteArray text = QByteArray(R"({"status":"error","error":"Invalid input","input":)") + c.input + "}";
        const auto state = decodeText<OCToolState>(text.constData());
        EXPECT_EQ(state.status, QStringLiteral("error"));
        EXPECT_EQ(state.error, QStringLiteral("Invalid input"));
        ASSERT_TRUE(state.input.has_value());
        EXPECT_EQ(*state.input, c.expected);
        // What was kept writes back and reads again as itself.
        EXPECT_EQ(decodeText<OCToolState>(json::encode(state).constData()), state);
    }

    // An input that is not even an object is absent; the state still decodes.
    for (const char* input : {R"("ls -la")", "[1,2]", "42", "true"}) {
        // A non-object input of any JSON kind (string, array, number or Boolean) makes input
        // absent rather than failing the whole state.
        SCOPED_TRACE(input);
        const auto state = decodeText<OCToolState>((QByteArray(R"({"status":"error","input":)") + input + "}").constData());
        EXPECT_FALSE(state.input.has_value());
    }

    // What the engine itself wrote stays strict.
    EXPECT_EQ(failurePath<OCToolState>(R"({"status":"completed","input":{"todos":7},"metadata":{"todos":[{"content":"a","status":"pending"}]}})"),
              QStringLiteral("$.metadata.todos[0].priority"));
}

// Keys are matched by their exact spelling: subagent_type in snake case (which encoding also
// writes), sessionId with a lower-case d. The other spellings leave the member absent, and a null
// exit reads as absent.
TEST(OCToolState, KeysAreSpelledAsTheEngineDoes)
{
    const auto input = decodeText<OCToolInput>(R"({"subagent_type":"general","description":"Explore"})");
    EXPECT_EQ(input.subagentType, QStringLiteral("general"));
    EXPECT_FALSE(decodeText<OCToolInput>(R"({"subagentType":"general"})").subagentType.has_value());
    EXPECT_TRUE(json::encode(input).contains(R"("subagent_type":"general")"));

    EXPECT_EQ(decodeText<OCToolMetadata>(R"({"sessionId":"ses_child"})").sessionId, QStringLiteral("ses_child"));
    EXPECT_FALSE(decodeText<OCToolMetadata>(R"({"sessionID":"ses_child"})").sessionId.has_value());
    EXPECT_FALSE(decodeText<OCToolMetadata>(R"({"exit":null})").exit.has_value());
}

TEST(OCToolState, CompactedAcceptsTheEnginesTimeStamp)
{
    // A number for compacted counts as true; it is kept as a Boolean only.
    EXPECT_EQ(decodeText<OCToolTime>(R"({"start":1,"end":2,"compacted":1760000000000})").compacted, true);
    EXPECT_EQ(decodeText<OCToolTime>(R"({"compacted":false})").compacted, false);
    EXPECT_FALSE(decodeText<OCToolTime>(R"({"compacted":null})").compacted.has_value());
    // Encoding writes the Boolean, so the time stamp itself does not survive a round trip.
    EXPECT_EQ(json::encode(decodeText<OCToolTime>(R"({"compacted":1760000000000})")), QByteArray(R"({"compacted":true})"));
}

// Diagnostics are keyed by file path. The unknown "source" member is ignored, since the expected
// value has no place for it. Two maps with the same entries in a different JSON order compare
// equal.
TEST(OCToolState, DiagnosticsMapDecodesAndComparesWithoutOrder)
{
    const auto metadata = decodeText<OCToolMetadata>(
        R"({"diagnostics":{"/w/a.c":[{"severity":1,"message":"boom","range":{"start":{"line":0,"character":4}},"source":"clangd"}]}})");
    ASSERT_TRUE(metadata.diagnostics.has_value());
    ASSERT_EQ(metadata.diagnostics->size(), 1u);
    const auto& list = metadata.diagnostics->at(QStringLiteral("/w/a.c"));
    ASSERT_EQ(list.size(), 1u);
    // The range's end is absent because the JSON gives none; start is required and end is
    // optional.
    EXPECT_EQ(list[0], (OCDiagnostic{1, QStringLiteral("boom"), OCDiagnosticRange{{0, 4}, std::nullopt}}));

    EXPECT_EQ(decodeText<OCToolMetadata>(R"({"diagnostics":{"a":[],"b":[{"severity":2}]}})"),
              decodeText<OCToolMetadata>(R"({"diagnostics":{"b":[{"severity":2}],"a":[]}})"));
    // Nothing is range-checked.
    EXPECT_EQ(decodeText<OCDiagnostic>(R"({"severity":9,"range":{"start":{"line":-3,"character":0},"end":{"line":-4,"character":0}}})").severity, 9);
}

// Lists compare element by element in order. An empty list differs from an absent one, so decoding
// keeps [] apart from a missing member.
TEST(OCToolState, EqualityAndListsKeepOrderAndAbsence)
{
    const char* todoA = R"({"content":"a","status":"pending","priority":"high"})";
    const char* todoB = R"({"content":"b","status":"completed","priority":"low"})";
    const auto ab = decodeText<OCToolInput>((QByteArray(R"({"todos":[)") + todoA + "," + todoB + "]}").constData());
    const auto ba = decodeText<OCToolInput>((QByteArray(R"({"todos":[)") + todoB + "," + todoA + "]}").constData());
    EXPECT_NE(ab, ba);
    EXPECT_NE(decodeText<OCToolInput>(R"({"todos":[]})"), decodeText<OCToolInput>(R"({})"));
    EXPECT_EQ(OCToolState{QStringLiteral("completed")}, OCToolState{QStringLiteral("completed")});
    // A question without multiple or custom compares equal to false and nullopt, the defaults the
    // lenient decoder also gives.
    EXPECT_EQ(decodeText<OCQuestion>(R"({"question":"q","header":"h","options":[]})"),
              (OCQuestion{QStringLiteral("q"), QStringLiteral("h"), {}, false, std::nullopt}));
}

TEST(OCToolState, FullStateRoundTripsAndDropsUnknownMembers)
{
    // Sets every member the types hold, plus unknown ones (raw, timeout, filediff, before) that
    // encoding must drop.
    const char* text = R"({
        "status": "completed",
        "input": {"command": "make", "path": "/w", "filePath": "/w/a.c", "content": "x", "pattern": "*.c",
                  "description": "Build", "workdir": "/w", "url": "https://example.com", "query": "q", "name": "skill",
                  "replaceAll": true, "subagent_type": "general", "timeout": 100,
                  "todos": [{"content": "a", "status": "pending", "priority": "high"}],
                  "questions": [{"question": "Which?", "header": "Pick", "multiple": true, "custom": false,
                                 "options": [{"label": "A", "description": "first"}]}]},
        "output": "done", "title": "make", "error": "none", "raw": "ignored",
        "metadata": {"output": "o", "exit": 0, "description": "d", "truncated": false, "count": 2, "matches": 3,
                     "todos": [], "loaded": ["/w/AGENTS.md"], "sessionId": "ses_c", "results": 4, "numResults": 5,
                     "diff": "+a", "files": [{"filePath": "/w/a.c", "relativePath": "a.c", "type": "update", "patch": "+a",
                                              "additions": 1, "deletions": 0, "movePath": "/w/b.c", "before": "x"}],
                     "diagnostics": {"/w/a.c": [{"severity": 1, "message": "m",
                                                 "range": {"start": {"line": 1, "character": 2}, "end": {"line": 1, "character": 5}}}]},
                     "answers": [["A"], []], "filediff": {"file": "a.c"}},
        "time": {"start": 1.5, "end": 2.5, "compacted": true}
    })";
    const auto state = decodeText<OCToolState>(text);
    // Guards the dereferences below: input, metadata and time must all have decoded.
    ASSERT_TRUE(state.input && state.metadata && state.time);
    EXPECT_EQ(state.metadata->files->at(0).type, QStringLiteral("update"));
    EXPECT_EQ(state.metadata->answers, (std::vector<std::vector<QString>>{{QStringLiteral("A")}, {}}));
    // Encoding keeps only held members, so the unknown names must be missing from the bytes.
    // Comparing the decoded encoding with state shows that nothing held is lost.
    const QByteArray encoded = json::encode(state);
    EXPECT_FALSE(encoded.contains("timeout"));
    EXPECT_FALSE(encoded.contains("filediff"));
    EXPECT_FALSE(encoded.contains("\"raw\""));
    EXPECT_FALSE(encoded.contains("before"));
    EXPECT_EQ(json::decode<OCToolState>(encoded), state);
}

} // namespace oc_tool_state_tests
