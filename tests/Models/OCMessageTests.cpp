/*
 * Checks how engine message records decode from JSON, encode back, compare and answer their helper
 * queries. Each test either feeds JSON text through decodeText, failurePath and json::decode, or
 * builds values in memory and encodes them, then checks fields, the first failing key path, or
 * derived results such as textContent, toolParts and isCompleted. failurePath yields "(decoded)"
 * when the text decodes and a "$"-rooted key path otherwise. The builders textPart and header give
 * each test a fixed part or header, so a test differs only in what it varies. Table tests loop
 * with SCOPED_TRACE so a failing row reports its JSON.
 */
#include "EngineTestPrinting.h"
#include "Models/OCMessage.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace oc_message_tests {

namespace {

// Sets only id, type and text; type defaults to "text", so passing std::nullopt makes a text part
// whose text is absent, which the textContent and equality tests rely on.
OCMessagePart textPart(const char* id, std::optional<QString> text, const char* type = "text")
{
    return OCMessagePart{.id = QString::fromUtf8(id), .type = QString::fromUtf8(type), .text = std::move(text)};
}

// Fixed assistant header created at 1000; completed stays absent unless given, so header() is an
// unfinished message and header(0) a finished one.
OCMessageInfo header(std::optional<double> completed = std::nullopt)
{
    return OCMessageInfo{.id = QStringLiteral("msg_1"),
                         .sessionID = QStringLiteral("ses_1"),
                         .role = QStringLiteral("assistant"),
                         .time = OCTime{.created = 1000, .completed = completed}};
}

} // namespace

// Mixes the expected fields with keys the expected values never mention, such as part sessionID,
// token cache counts and a tool state title, so the checks show which keys land in members.
TEST(OCMessage, DecodesAnEngineMessageWithEveryHeaderField)
{
    const auto message = decodeText<OCMessage>(R"({
        "info": {"id": "msg_1", "sessionID": "ses_1", "role": "assistant", "parentID": "msg_0",
                 "time": {"created": 1760000000123, "completed": 1760000004567.5},
                 "agent": "build", "cost": 0, "tokens": {"input": 12, "output": 3, "reasoning": 0,
                 "cache": {"read": 0, "write": 0}},
                 "error": {"name": "APIError", "data": {"message": "rate limited", "isRetryable": true}}},
        "parts": [
            {"id": "prt_1", "type": "step-start", "sessionID": "ses_1", "messageID": "msg_1"},
            {"id": "prt_2", "type": "text", "text": "Hello", "synthetic": false, "time": {"start": 1}},
            {"id": "prt_3", "type": "tool", "tool": "bash", "callID": "call_1",
             "state": {"status": "completed", "input": {"command": "ls"}, "output": "a\n", "title": "ls"}}
        ]})");
    EXPECT_EQ(message.id(), QStringLiteral("msg_1"));
    EXPECT_EQ(message.role(), QStringLiteral("assistant"));
    // Times are plain doubles in milliseconds, so the fractional .5 on completed survives
    // decoding.
    EXPECT_EQ(message.info.time.created, 1760000000123.0);
    EXPECT_EQ(message.info.time.completed, 1760000004567.5);
    EXPECT_EQ(message.info.agent, QStringLiteral("build"));
    EXPECT_EQ(message.info.cost, 0.0);
    // Cache counts have no member to land in, and an absent "total" stays nullopt rather than
    // being summed from 12 + 3 + 0 = 15.
    EXPECT_EQ(message.info.tokens, (OCTokens{.input = 12, .output = 3, .reasoning = 0, .total = std::nullopt}));
    // The engine keeps an error's text under "data".
    EXPECT_EQ(message.info.error, (OCError{QStringLiteral("APIError"), QStringLiteral("rate limited")}));
    // ASSERT stops the test before the index reads below run on a list of the wrong size.
    ASSERT_EQ(message.parts.size(), 3u);
    EXPECT_EQ(message.parts[0].type, QStringLiteral("step-start"));
    EXPECT_EQ(message.parts[1].synthetic, false);
    ASSERT_TRUE(message.parts[2].toolState.has_value());
    // Both optionals are dereferenced; this holds only because the state object carried an input
    // with a command.
    EXPECT_EQ(message.parts[2].toolState->input->command, QStringLiteral("ls"));
    EXPECT_EQ(message.parts[2].callID, QStringLiteral("call_1"));
    // info.time.completed is present, so the message counts as completed.
    EXPECT_TRUE(message.isCompleted());
    // Only prt_2 has type "text", so the step-start and tool parts add nothing and the joined text
    // is just "Hello".
    EXPECT_EQ(message.textContent(), QStringLiteral("Hello"));
    ASSERT_EQ(message.toolParts().size(), 1u);
    // toolParts keeps only the part whose type is "tool", which here is prt_3.
    EXPECT_EQ(message.toolParts()[0].id, QStringLiteral("prt_3"));
}

TEST(OCMessage, StrictnessFailsTheOuterRecordAtTheKeyPath)
{
    struct Case {
        const char* json;
        const char* path; // "(decoded)" when it must decode
    };
    const Case cases[] = {
        {R"({"info": {"id":"m","sessionID":"s","role":"user","time":{}}})", "$.parts"},
        {R"({"info": {"id":"m","sessionID":"s","role":"user","time":{}}, "parts": []})", "(decoded)"},
        {R"({"info": {"id":"m","sessionID":"s","role":"user"}, "parts": []})", "$.info.time"},
        {R"({"info": {"id":"m","sessionID":"s","role":null,"time":{}}, "parts": []})", "$.info.role"},
        {R"({"info": {"id":7,"sessionID":"s","role":"user","time":{}}, "parts": []})", "$.info.id"},
        {R"({"info": {"id":"m","sessionID":"s","role":"user","time":{"created":"now"}}, "parts": []})",
         "$.info.time.created"},
        {R"({"info": {"id":"m","sessionID":"s","role":"user","time":{},"cost":"0"}, "parts": []})", "$.info.cost"},
        {R"({"info": {"id":"m","sessionID":"s","role":"user","time":{},"tokens":{"total":1.5}}, "parts": []})",
         "$.info.tokens.total"},
        {R"({"info": {"id":"m","sessionID":"s","role":"user","time":{},"error":{"name":3}}, "parts": []})",
         "$.info.error.name"},
        {R"({"info": {"id":"m","sessionID":"s","role":"user","time":{}}, "parts": [{"id":"p"}]})", "$.parts[0].type"},
        {R"({"info": {"id":"m","sessionID":"s","role":"user","time":{}},
             "parts": [{"id":"p","type":"text"},{"id":"q","type":"tool","state":{}}]})", "$.parts[1].state.status"},
        {R"({"info": {"id":"m","sessionID":"s","role":"user","time":{}},
             "parts": [{"id":"p","type":"text","synthetic":"yes"}]})", "$.parts[0].synthetic"},
        {R"({"info": {"id":"m","sessionID":"s","role":"user","time":{}},
             "parts": [{"id":"p","type":"tool","state":{"status":"completed","input":{"todos":[{"content":"a","status":"pending"}]}}}]})",
         "(decoded)"}, // a model's tool input never fails its message
        {R"({"info": {"id":"m","sessionID":"s","role":"user","time":{}},
             "parts": [{"id":"p","type":"tool","state":{"status":"completed","metadata":{"todos":[{"content":"a","status":"pending"}]}}}]})",
         "$.parts[0].state.metadata.todos[0].priority"},
        {R"([{"id":"m"}])", "$"},
    };
    // Each row is checked on its own, so a wrong row does not hide the ones after it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(failurePath<OCMessage>(c.json), QString::fromLatin1(c.path));
    }
    // One bad message fails the whole list, as a transcript response does.
    EXPECT_EQ(failurePath<std::vector<OCMessage>>(
                  R"([{"info":{"id":"a","sessionID":"s","role":"user","time":{}},"parts":[]},
                      {"info":{"id":"b","sessionID":"s","role":"user","time":{}},"parts":[{"id":"p","type":"tool","state":{"status":5}}]}])"),
              QStringLiteral("$[1].parts[0].state.status"));
}

// A state is read only when type is exactly "tool"; on other types any state value, even a
// non-object, is skipped without failing. On a tool part a null or missing state leaves toolState
// empty.
TEST(OCMessagePart, StateIsReadOnlyForToolParts)
{
    struct Case {
        const char* json;
        bool hasState;
    };
    const Case cases[] = {
        {R"({"id":"p","type":"text","state":"running"})", false},
        {R"({"id":"p","type":"text","state":42})", false},
        {R"({"id":"p","type":"text","state":{"nostatus":true}})", false},
        {R"({"id":"p","type":"Tool","state":{"status":"running"}})", false},
        {R"({"id":"p","type":"tool","state":null})", false},
        {R"({"id":"p","type":"tool"})", false},
        {R"({"id":"p","type":"tool","state":{"status":"running"}})", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const auto part = decodeText<OCMessagePart>(c.json);
        EXPECT_EQ(part.toolState.has_value(), c.hasState);
    }
    // Once a tool part's state is an object it must carry status, so this fails inside the state.
    EXPECT_EQ(failurePath<OCMessagePart>(R"({"id":"p","type":"tool","state":{"input":{}}})"), QStringLiteral("$.state.status"));
    // The same string state that a text part skips fails here because the part is a tool.
    EXPECT_EQ(failurePath<OCMessagePart>(R"({"id":"p","type":"tool","state":"running"})"), QStringLiteral("$.state"));

    // "Tool" with a capital is not a tool call and not among the tool parts.
    const OCMessage message{header(), {decodeText<OCMessagePart>(R"({"id":"p","type":"Tool","state":{"status":"running"}})")}};
    EXPECT_TRUE(message.toolParts().empty());
    // isToolCall compares the type exactly, so "Tool" is not a tool call.
    EXPECT_FALSE(message.parts[0].isToolCall());
}

// An unknown key is dropped on decode, and encoding writes only members that are set, so the
// output holds just id and type.
TEST(OCMessagePart, MinimalPartRoundTripsWithOnlyItsTwoMembers)
{
    const auto part = decodeText<OCMessagePart>(R"({"id":"p","type":"reasoning","unknown":1})");
    EXPECT_EQ(part, (OCMessagePart{.id = QStringLiteral("p"), .type = QStringLiteral("reasoning")}));
    EXPECT_EQ(json::encode(part), QByteArray(R"({"id":"p","type":"reasoning"})"));
    // isReasoning and isText read the type string.
    EXPECT_TRUE(part.isReasoning());
    EXPECT_FALSE(part.isText());

    // A state held in memory is written whatever the type, and not read back for a text part.
    OCMessagePart text = textPart("t", QStringLiteral("x"));
    // Encoding does not check the type the way decoding does, so this text part's state is written
    // but lost on the way back.
    text.toolState = OCToolState{.status = QStringLiteral("running")};
    const QByteArray bytes = json::encode(text);
    EXPECT_TRUE(bytes.contains(R"("state":{"status":"running"})"));
    EXPECT_FALSE(json::decode<OCMessagePart>(bytes).toolState.has_value());
}

// Sets the optional members of a part, its tool state and the header, so equality after a round
// trip shows none of them is lost or altered.
TEST(OCMessage, RoundTripsThroughJson)
{
    OCMessagePart tool{.id = QStringLiteral("prt_t"),
                       .type = QStringLiteral("tool"),
                       .tool = QStringLiteral("edit"),
                       .toolState = OCToolState{.status = QStringLiteral("completed"),
                                                .input = OCToolInput{.filePath = QStringLiteral("/w/a.c"), .replaceAll = false},
                                                .output = QStringLiteral("ok"),
                                                .metadata = OCToolMetadata{.diff = QStringLiteral("+a")},
                                                .time = OCToolTime{.start = 1, .end = 2, .compacted = true}},
                       .callID = QStringLiteral("call"),
                       .synthetic = true};
    OCMessageInfo info = header(2000);
    info.agent = QStringLiteral("build");
    info.cost = 0.25;
    info.tokens = OCTokens{.input = 1, .output = 2, .reasoning = 3, .total = 6};
    // The error's text is written at the top level and read back from there into the same OCError.
    info.error = OCError{QStringLiteral("MessageAbortedError"), QStringLiteral("Aborted")};
    const OCMessage message{info, {textPart("prt_a", QStringLiteral("Hi")), tool}};

    const QByteArray bytes = json::encode(message);
    // Absent optionals are left out of the bytes, not written as null.
    EXPECT_FALSE(bytes.contains("null"));
    EXPECT_EQ(json::decode<OCMessage>(bytes), message);
}

// Part "b" is reasoning, "c" has no text and "e" has type "Text" with a capital, so only "Hello "
// and "world" join, with no separator, into "Hello world".
TEST(OCMessage, TextContentJoinsTextPartsInOrder)
{
    const OCMessage message{header(),
                            {textPart("a", QStringLiteral("Hello ")), textPart("b", QStringLiteral("thinking"), "reasoning"),
                             textPart("c", std::nullopt), textPart("d", QStringLiteral("world")),
                             textPart("e", QStringLiteral("!"), "Text")}};
    EXPECT_EQ(message.textContent(), QStringLiteral("Hello world"));
    // A message without parts yields a null QString rather than failing.
    EXPECT_EQ(OCMessage{header()}.textContent(), QString());
}

// isCompleted tests only whether completed is present, not its value.
TEST(OCMessage, CompletionAndDates)
{
    EXPECT_FALSE(OCMessage{header()}.isCompleted());
    EXPECT_TRUE(OCMessage{header(0)}.isCompleted()); // 0 is a completion time too

    const auto time = decodeText<OCTime>(R"({"created": 1500, "completed": 1760000000123})");
    // 1500 ms after the epoch is 00:00:01.500 on 1 January 1970, in UTC.
    EXPECT_EQ(time.createdDate(), QDateTime(QDate(1970, 1, 1), QTime(0, 0, 1, 500), QTimeZone::utc()));
    // completedDate is optional and is dereferenced here because completed was given.
    EXPECT_EQ(time.completedDate()->toMSecsSinceEpoch(), 1760000000123);
    // With no created value there is no date, rather than the epoch.
    EXPECT_FALSE(OCTime{}.createdDate().has_value());
    // An empty time object decodes with both times absent.
    EXPECT_EQ(decodeText<OCTime>("{}"), OCTime{});
}

// Equality compares members one by one, optionals tell absent from set, and parts are compared in
// order.
TEST(OCMessage, EqualityIsFieldByField)
{
    const OCMessagePart plain = textPart("p", QStringLiteral("x"));
    OCMessagePart syntheticFalse = plain;
    syntheticFalse.synthetic = false;
    // Setting synthetic to false changes the value from absent, so the parts differ.
    EXPECT_NE(plain, syntheticFalse); // absent differs from false

    const OCMessagePart other = textPart("q", QStringLiteral("y"));
    EXPECT_NE((OCMessage{header(), {plain, other}}), (OCMessage{header(), {other, plain}}));
    EXPECT_EQ((OCMessage{header(), {plain, other}}), (OCMessage{header(), {plain, other}}));

    // An absent text is not an empty text.
    EXPECT_NE(textPart("p", std::nullopt), textPart("p", QString()));
    // created compares as a double, and 0.0 equals -0.0.
    EXPECT_EQ((OCTime{.created = 0.0}), (OCTime{.created = -0.0}));
}

// Only the four lowercase texts map to a status; other case or other words give nullopt, and
// toString gives the same text back.
TEST(OCMessagePart, ToolStatusFromRawText)
{
    using S = OCMessagePart::ToolStatus;
    EXPECT_EQ(json::fromString<S>(u"completed"), S::completed);
    EXPECT_EQ(json::fromString<S>(u"pending"), S::pending);
    EXPECT_EQ(json::fromString<S>(u"running"), S::running);
    EXPECT_EQ(json::fromString<S>(u"error"), S::error);
    EXPECT_FALSE(json::fromString<S>(u"Completed").has_value());
    EXPECT_FALSE(json::fromString<S>(u"done").has_value());
    EXPECT_EQ(json::toString(S::running), QStringLiteral("running"));
}

TEST(OCSmallRecords, TodoTokensAndErrors)
{
    EXPECT_EQ(failurePath<OCTodo>(R"({"content":"a","status":"pending"})"), QStringLiteral("$.priority"));
    // status is kept as free text, so a value outside the tool statuses such as "blocked" decodes.
    EXPECT_EQ(decodeText<OCTodo>(R"({"content":"a","status":"blocked","priority":"high","id":"1"})").status,
              QStringLiteral("blocked"));

    // Every token count is optional, so total alone decodes.
    EXPECT_EQ(decodeText<OCTokens>(R"({"total": 9})"), (OCTokens{.total = 9}));
    // A cost of 0 decodes as 0.0.
    EXPECT_EQ(decodeText<OCMessageInfo>(R"({"id":"m","sessionID":"s","role":"user","time":{},"cost":0})").cost, 0.0);

    struct ErrorCase {
        const char* json;
        OCError expected;
    };
    // The text comes from top-level "message" first and from "data.message" only when the top
    // level has none. A non-string nested message or a non-object data leaves the text absent
    // without failing, and {} gives an error with nothing set.
    const ErrorCase errors[] = {
        {R"({"name":"UnknownError","message":"top"})", {QStringLiteral("UnknownError"), QStringLiteral("top")}},
        {R"({"name":"APIError","data":{"message":"nested"}})", {QStringLiteral("APIError"), QStringLiteral("nested")}},
        {R"({"message":"top","data":{"message":"nested"}})", {std::nullopt, QStringLiteral("top")}},
        {R"({"name":"ProviderAuthError","data":{"message":5}})", {QStringLiteral("ProviderAuthError"), std::nullopt}},
        {R"({"name":"X","data":"text"})", {QStringLiteral("X"), std::nullopt}},
        {R"({})", {}},
    };
    for (const auto& c : errors) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(decodeText<OCError>(c.json), c.expected);
    }
    // The nested text is written back at the top level, where it is read first.
    EXPECT_EQ(json::encode(decodeText<OCError>(R"({"name":"A","data":{"message":"m"}})")),
              QByteArray(R"({"message":"m","name":"A"})"));
    // Unlike the nested text, a top-level message of the wrong type fails the decode.
    EXPECT_EQ(failurePath<OCError>(R"({"message":["x"]})"), QStringLiteral("$.message"));
}

} // namespace oc_message_tests
