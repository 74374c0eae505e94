/*
 * Tests SidecarEvent::parse, which turns one event text, as bytes or as a string, into an optional
 * event with a type, an optional directory and a properties record. An event comes either wrapped,
 * with type and properties under "payload" next to an outer "directory", or bare, with all keys at
 * the top level. Properties are read leniently: a field of the wrong JSON type drops out on its
 * own without losing the event. Identifiers fall back to the nested info and part objects, and
 * permission requests are assembled from raw keys. The last test feeds truncated and byte-damaged
 * texts to check that parse never throws.
 */
#include "EngineTestPrinting.h"
#include "Models/SidecarEvent.h"

#include <gtest/gtest.h>

namespace sidecar_event_tests {

namespace {

// Passes the text as raw bytes, the form events arrive in.
std::optional<SidecarEvent> parse(const char* text)
{
    return SidecarEvent::parse(QByteArray(text));
}

const QString s(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace

TEST(SidecarEventParse, TextsThatGiveNoEvent)
{
    // No event comes from empty or malformed JSON, from a top level that is not an object, or from
    // a missing, null or non-string type. When payload is an object, its own type is required, and
    // an outer type does not stand in for it.
    const char* texts[] = {
        "",
        "{}",
        "[]",
        "[{\"type\":\"session.idle\"}]",
        "not json",
        "\"session.idle\"",
        R"({"properties":{}})",
        R"({"type":5})",
        R"({"type":null})",
        R"({"directory":"/w","payload":{"properties":{}},"type":"session.idle"})",
        R"({"type":"session.idle")",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse(text).has_value());
    }
}

TEST(SidecarEventParse, WrappedAndBareForms)
{
    struct Case {
        const char* text;
        SidecarEvent expected;
    };
    // Wrapped and bare forms give equal events, and the outer directory is read only when it is a
    // string. A non-object payload falls back to the bare reading of the outer keys. Properties
    // that are not an object, unknown keys and wrongly typed values all just leave the fields
    // unset.
    const Case cases[] = {
        {R"({"type":"server.heartbeat"})", {s("server.heartbeat")}},
        {R"({"type":""})", {QString()}},
        {R"({"directory":"/w","payload":{"type":"session.idle","properties":{"sessionID":"ses_1"}}})",
         {s("session.idle"), s("/w"), {.sessionID = s("ses_1")}}},
        {R"({"type":"session.idle","directory":"/w","properties":{"sessionID":"ses_1"}})",
         {s("session.idle"), s("/w"), {.sessionID = s("ses_1")}}},
        // A directory inside the payload is never read.
        {R"({"payload":{"type":"session.idle","directory":"/inner","properties":{}}})", {s("session.idle")}},
        {R"({"directory":7,"payload":{"type":"session.idle","properties":{}}})", {s("session.idle")}},
        // A payload that is not an object is ignored.
        {R"({"directory":"/w","payload":"x","type":"session.updated","properties":{}})", {s("session.updated"), s("/w")}},
        {R"({"payload":{"type":"sync","properties":{"sessionID":"ses_1"}}})", {s("sync"), std::nullopt, {.sessionID = s("ses_1")}}},
        {R"({"type":"session.idle","properties":[1,2]})", {s("session.idle")}},
        {R"({"type":"plugin.added","properties":{"name":"x"}})", {s("plugin.added")}},
        {R"({"type":"permission.replied","properties":{"sessionID":"ses_1","requestID":"per_1","reply":"always"}})",
         {s("permission.replied"), std::nullopt, {.sessionID = s("ses_1"), .requestID = s("per_1"), .reply = s("always")}}},
        {R"({"type":"question.replied","properties":{"sessionID":"ses_1","requestID":"que_1","answers":[["A"]]}})",
         {s("question.replied"), std::nullopt, {.sessionID = s("ses_1"), .requestID = s("que_1")}}},
        {R"({"type":"message.part.delta","properties":{"sessionID":"ses_1","messageID":"msg_1","partID":"prt_1","field":"text","delta":"Hel"}})",
         {s("message.part.delta"), std::nullopt,
          {.sessionID = s("ses_1"), .messageID = s("msg_1"), .partID = s("prt_1"), .field = s("text"), .delta = s("Hel")}}},
        {R"({"type":"message.part.delta","properties":{"sessionID":1,"field":["text"],"delta":null,"requestID":2,"reply":false}})",
         {s("message.part.delta")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The event is compared whole, so any extra field that gets filled in also fails the case.
        EXPECT_EQ(parse(c.text), c.expected);
    }
    // Text input goes through UTF-8.
    EXPECT_EQ(SidecarEvent::parse(QStringLiteral(u"{\"type\":\"x\",\"properties\":{\"delta\":\"привет\"}}"))->properties.delta,
              QStringLiteral(u"привет"));
}

TEST(SidecarEventParse, SubRecordsStandAlone)
{
    // Each sub-record decodes on its own: a failure in part does not stop info, and the
    // identifiers are read from the raw objects either way.
    const auto event = parse(R"({"type":"message.updated","properties":{
        "info":{"id":"msg_1","sessionID":"ses_1","role":"assistant","time":{"created":1}},
        "part":{"id":"prt_1","type":"tool","state":{"status":7}},
        "error":null,
        "status":"busy"}})");
    ASSERT_TRUE(event.has_value());
    const auto& p = event->properties;
    // info decodes because it carries a role; IdentifierFallbacks shows it failing when role is
    // missing.
    ASSERT_TRUE(p.info.has_value());
    EXPECT_EQ(p.info->role, s("assistant"));
    EXPECT_FALSE(p.part.has_value()); // the state does not decode
    EXPECT_EQ(p.partID, s("prt_1"));  // but its id is still taken from the raw object
    // A null error gives no error record.
    EXPECT_FALSE(p.error.has_value());
    // status here is a plain string; SessionStatusAndError shows the object form that does decode.
    EXPECT_FALSE(p.status.has_value());
    // With no top-level identifiers, messageID comes from info.id and sessionID from
    // info.sessionID.
    EXPECT_EQ(p.messageID, s("msg_1"));
    EXPECT_EQ(p.sessionID, s("ses_1"));
    EXPECT_FALSE(p.permission.has_value());
}

TEST(SidecarEventParse, IdentifierFallbacks)
{
    struct Case {
        const char* properties;
        std::optional<QString> messageID, partID, sessionID;
    };
    // Top-level string identifiers come first, then the part's fields, then info's, with info.id
    // standing for the message. Non-string values are skipped and the next source is tried; a part
    // or info that is not an object adds nothing.
    const Case cases[] = {
        // info lacks "role": no info record, identifiers still read from it.
        {R"({"info":{"id":"msg_i","sessionID":"ses_i","time":{}}})", s("msg_i"), std::nullopt, s("ses_i")},
        {R"({"part":{"id":"prt_p","messageID":"msg_p","sessionID":"ses_p"},"info":{"id":"msg_i","sessionID":"ses_i"}})",
         s("msg_p"), s("prt_p"), s("ses_p")},
        {R"({"messageID":5,"part":{"id":"prt_p","messageID":"msg_p"}})", s("msg_p"), s("prt_p"), std::nullopt},
        {R"({"messageID":"msg_x","partID":"prt_x","sessionID":"ses_x","part":{"id":"prt_p","messageID":"msg_p","sessionID":"ses_p"}})",
         s("msg_x"), s("prt_x"), s("ses_x")},
        {R"({"part":"prt_p","info":["msg"]})", std::nullopt, std::nullopt, std::nullopt},
        {R"({"part":{"id":3,"messageID":null},"info":{"id":"msg_i"}})", s("msg_i"), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.properties);
        // Each fragment becomes the properties of a bare message.part.updated event.
        const QByteArray text = QByteArray(R"({"type":"message.part.updated","properties":)") + c.properties + "}";
        const auto event = SidecarEvent::parse(text);
        ASSERT_TRUE(event.has_value());
        EXPECT_EQ(event->properties.messageID, c.messageID);
        EXPECT_EQ(event->properties.partID, c.partID);
        EXPECT_EQ(event->properties.sessionID, c.sessionID);
    }
}

TEST(SidecarEventParse, SessionEventsCarryNoMessageID)
{
    // The engine's shape: the session itself under "info", its id under "sessionID".
    for (const char* type : {"session.created", "session.updated", "session.deleted"}) {
        SCOPED_TRACE(type);
        const QByteArray text = QByteArray(R"({"directory":"/w","payload":{"type":")") + type
                                + R"(","properties":{"sessionID":"ses_1","info":{"id":"ses_1","directory":"/w","title":"T","time":{"created":1}}}}})";
        const auto event = SidecarEvent::parse(text);
        ASSERT_TRUE(event.has_value());
        // For session.* types, info describes the session itself, so info.id is not taken as a
        // message id.
        EXPECT_FALSE(event->properties.messageID.has_value());
        EXPECT_EQ(event->properties.sessionID, s("ses_1"));
        EXPECT_EQ(event->directory, s("/w"));
    }
    // A message's info still names its message.
    const auto message = parse(R"({"type":"message.updated","properties":{"info":{"id":"msg_1","sessionID":"ses_1"}}})");
    EXPECT_EQ(message->properties.messageID, s("msg_1"));
}

TEST(SidecarEventParse, ToolPartWithInputThatBreaksItsSchemaKeepsThePart)
{
    // The tool state ended in error, yet its status, input and error text are all still decoded.
    const auto event = parse(R"({"directory":"/w","payload":{"type":"message.part.updated","properties":{"part":{
        "id":"prt_1","sessionID":"ses_1","messageID":"msg_1","type":"tool","tool":"todowrite","callID":"call_1",
        "state":{"status":"error","input":{"todos":[{"content":"Fix it","status":"pending"}]},
                 "error":"The todowrite tool was called with invalid arguments","time":{"start":1,"end":2}}}}}})");
    ASSERT_TRUE(event.has_value());
    ASSERT_TRUE(event->properties.part.has_value());
    const OCMessagePart& part = *event->properties.part;
    EXPECT_EQ(part.toolStatus(), OCMessagePart::ToolStatus::error);
    // Each optional link is asserted before it is dereferenced, so a missing one fails rather than
    // crashes.
    ASSERT_TRUE(part.toolState && part.toolState->input && part.toolState->input->todos);
    EXPECT_EQ(part.toolState->input->todos->at(0).content, s("Fix it"));
    EXPECT_EQ(part.toolState->error, s("The todowrite tool was called with invalid arguments"));
}

TEST(SidecarEventParse, SessionStatusAndError)
{
    // The status object maps to type, attempt, message and next, with the integer 17 compared as
    // 17.0.
    const auto status = parse(R"({"type":"session.status","properties":{"sessionID":"ses_1","status":{"type":"retry","attempt":1,"message":"Overloaded","next":17}}})");
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->properties.status, (OCSessionStatus{s("retry"), 1, s("Overloaded"), 17.0}));

    // The error's name and its data.message are flattened into OCError.
    const auto error = parse(R"({"type":"session.error","properties":{"sessionID":"ses_1","error":{"name":"MessageAbortedError","data":{"message":"The operation was aborted."}}}})");
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->properties.error, (OCError{s("MessageAbortedError"), s("The operation was aborted.")}));
    EXPECT_EQ(error->properties.sessionID, s("ses_1"));
}

TEST(SidecarEventParse, PermissionAskedIsBuiltByHand)
{
    // For permission.asked, the request is filled field by field from the properties object;
    // always and tool are not compared here.
    const auto event = parse(R"({"directory":"/w","payload":{"type":"permission.asked","properties":{
        "id":"per_1","sessionID":"ses_1","permission":"bash","patterns":["git status"],
        "metadata":{"command":"git status","n":3,"ratio":0.5,"big":9007199254740993,"yes":true,"no":false,"none":null,"list":[1,"a"],"obj":{"k":1}},
        "always":["git *"],"tool":{"messageID":"msg_1","callID":"call_1"}}}})");
    ASSERT_TRUE(event.has_value());
    ASSERT_TRUE(event->properties.permission.has_value());
    const OCPermissionRequest& request = *event->properties.permission;
    EXPECT_EQ(request.id, s("per_1"));
    EXPECT_EQ(request.sessionID, s("ses_1"));
    EXPECT_EQ(request.permission, s("bash"));
    EXPECT_EQ(request.patterns, std::vector<QString>{s("git status")});
    // Every metadata value becomes text: numbers as written, with 9007199254740993 keeping digits
    // a double could not hold exactly; booleans become "1" and "0"; null becomes "null"; arrays
    // and objects become compact JSON.
    const std::map<QString, QString> metadata{
        {s("command"), s("git status")}, {s("n"), s("3")},    {s("ratio"), s("0.5")},  {s("big"), s("9007199254740993")},
        {s("yes"), s("1")},              {s("no"), s("0")},   {s("none"), s("null")}, {s("list"), s(R"([1,"a"])")},
        {s("obj"), s(R"({"k":1})")},
    };
    EXPECT_EQ(request.metadata, metadata);
    EXPECT_EQ(event->properties.sessionID, s("ses_1"));
    // Both the command metadata and the only pattern here are "git status".
    EXPECT_EQ(request.displayDetail(), s("git status"));

    // Mixed patterns give none; missing keys give empty texts; an array of properties still asks.
    const auto mixed = parse(R"({"type":"permission.asked","properties":{"id":1,"patterns":["a",2],"metadata":"x"}})");
    // A request is still made, but every field that fails its type stays empty, so it equals a
    // default request.
    EXPECT_EQ(mixed->properties.permission, (OCPermissionRequest{}));
    const auto bare = parse(R"({"type":"permission.asked","properties":[]})");
    EXPECT_EQ(bare->properties.permission, (OCPermissionRequest{}));
    // The type must match exactly, including case, and only permission.asked builds a request.
    EXPECT_FALSE(parse(R"({"type":"Permission.asked","properties":{"id":"per_1"}})")->properties.permission.has_value());
    EXPECT_FALSE(parse(R"({"type":"permission.replied","properties":{"id":"per_1","permission":"bash"}})")->properties.permission.has_value());
}

TEST(SidecarEventParse, ExternalDirectoryPermissionShowsThePath)
{
    // As the engine asks before a tool reaches outside the project.
    const auto event = parse(R"({"directory":"/w","payload":{"type":"permission.asked","properties":{
        "id":"per_2","sessionID":"ses_1","permission":"external_directory","patterns":["/etc/*"],
        "metadata":{"filepath":"/etc/hosts","parentDir":"/etc"},"always":["/etc/*"],
        "tool":{"messageID":"msg_1","callID":"call_1"}}}})");
    ASSERT_TRUE(event && event->properties.permission);
    EXPECT_EQ(event->properties.permission->displayTitle(), s("Access outside project"));
    EXPECT_EQ(event->properties.permission->displayDetail(), s("/etc/hosts"));
}

TEST(SidecarEventParse, DamagedTextsNeverThrow)
{
    // Every prefix of real events, and every single-byte change of one, parses or gives nothing.
    const QByteArray events[] = {
        R"({"directory":"/w","payload":{"type":"message.part.updated","properties":{"part":{"id":"prt_1","sessionID":"ses_1","messageID":"msg_1","type":"tool","tool":"bash","callID":"c","state":{"status":"completed","input":{"command":"ls"},"metadata":{"diagnostics":{"a.c":[{"severity":1,"range":{"start":{"line":0,"character":1}}}]}},"time":{"start":1,"end":2,"compacted":3}}}}}})",
        R"({"directory":"/w","payload":{"type":"permission.asked","properties":{"id":"per_1","sessionID":"ses_1","permission":"bash","patterns":["ls"],"metadata":{"command":"ls","n":1.5}}}})",
    };
    for (const QByteArray& event : events) {
        // Covers every length from empty to the whole text.
        for (qsizetype length = 0; length <= event.size(); ++length)
            EXPECT_NO_THROW(SidecarEvent::parse(event.left(length)));
        for (qsizetype i = 0; i < event.size(); ++i) {
            // Each byte is replaced in turn by characters that break the syntax or change a
            // value's type, including a zero byte: six parses per position.
            for (const char replacement : {'"', '{', ']', '1', 'x', '\0'}) {
                QByteArray damaged = event;
                damaged[i] = replacement;
                EXPECT_NO_THROW(SidecarEvent::parse(damaged));
            }
        }
    }
}

} // namespace sidecar_event_tests
