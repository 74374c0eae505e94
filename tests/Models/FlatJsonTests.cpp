/*
 * Tests FlatJson, a reader for event texts made only of objects and strings, and checks that
 * SidecarEvent::parse gives what parseSidecarEventDocument gives for each text tried.
 * FlatJson::read fills the reader from a text and returns whether it could read it exactly; find
 * then looks a key up in FlatJson::root or in a value's object, and FlatJson::text gives a string
 * value's text. The comparison covers hand-made edge texts, raw bytes a source literal cannot
 * hold, every recorded event and every prefix of a delta line, so a text the flat reader declines
 * must still parse as the full document parser parses it.
 */
#include "EngineFixtures.h"
#include "EngineTestPrinting.h"
#include "Models/FlatJson.h"
#include "Models/SidecarEventDocument.h"
#include "TestEngineServer.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace flat_json_tests {

namespace {

// A delta event in the form the test server sends, its text holding a newline, tab, quotes,
// backslash, slash, accented letter, symbol and emoji.
const QByteArray deltaLine = TestEngineServer::deltaEvent(
    QStringLiteral("ses_1"), QStringLiteral("msg_1"), QStringLiteral("prt_1"), QStringLiteral("line one\n\t\"quoted\" \\ / é ✓ 😀"),
    QStringLiteral("text"), QStringLiteral("/w"));

// Texts near the edges of what the flat reader reads; each must give what the document gives.
const char* const edgeTexts[] = {
    // read flat
    R"({"type":"sync","properties":{"name":"x"}})",
    R"({"directory":"/w","payload":{"type":"session.idle","properties":{"sessionID":"ses_1"}}})",
    R"({"payload":{"type":"message.part.delta","properties":{"partID":"p","delta":"a\"b\\c\/d\be\ff\ng\rh\ti","field":"text"}}})",
    R"({"type":"x","properties":{"delta":"привет — ✓ 😀"}})",
    R"({"type":"x","properties":{"delta":"\u00e9\u0000\ud83d\ude00"}})",
    R"({"type":"x","properties":{"delta":"","":"","reply":"once","requestID":"r"}})",
    R"({"type":"x","properties":{}})",
    R"({"type":"x"})",
    R"({"type":""})",
    R"({})",
    R"({"directory":{},"payload":"x","type":"session.updated","properties":"y"})",
    R"({"directory":"/w","payload":{"directory":"/inner","type":"session.idle"}})",
    R"({"payload":{"properties":{}},"type":"session.idle"})",
    R"({"type":{"a":"b"}})",
    R"({"type":"x","properties":{"sessionID":{"a":"b"}}})",
    R"({"type":"permission.asked","properties":{"id":"per_1","sessionID":"ses_1","permission":"bash"}})",
    // duplicates, white space, other JSON
    R"({"type":"x","type":"y"})",
    R"({"type":"x","properties":{"delta":"a","delta":"b"}})",
    R"({ "type" : "x" , "properties" : { "delta" : "a" } })",
    "{\"type\":\"x\"}\n",
    " {\"type\":\"x\"}",
    R"({"type":"x"}x)",
    R"({"type":"x"}{})",
    R"({"type":"x","properties":{"n":1,"delta":"a"}})",
    R"({"type":"x","properties":{"b":true,"z":null,"a":[],"delta":"a"}})",
    R"({"type":"session.status","properties":{"sessionID":"s","status":{"type":"busy"}}})",
    R"({"a":{"b":{"c":{"d":"e"}}},"type":"x"})",
    R"({"type":"x","properties":{"d\u0065lta":"a"}})",
    R"({"type":"x","properties":{"delta":"a\qb"}})",
    R"({"type":"x","properties":{"delta":"a\u12"}})",
    R"({"type":"x","properties":{"delta":"a\"})",
    R"({"type":"x",})",
    R"({"type":"x",,"a":"b"})",
    R"({"type" "x"})",
    R"({type:"x"})",
    R"({'type':'x'})",
    R"({"type":"x")",
    R"({"type":"x)",
    R"()",
    R"("x")",
    R"([{"type":"x"}])",
    R"({"a":"1","b":"2","c":"3","d":"4","e":"5","f":"6","g":"7","h":"8","i":"9","j":"10","k":"11","l":"12","m":"13","n":"14","o":"15","p":"16","type":"x"})",
};

// Takes the length from the array and drops only the literal's terminating NUL, so embedded NUL
// bytes such as the one in "a\0b" are kept.
template <std::size_t N>
QByteArray bytes(const char (&text)[N])
{
    return QByteArray(text, qsizetype(N) - 1);
}

// Raw bytes the text form above cannot hold: control characters, invalid and odd UTF-8.
const QByteArray edgeBytes[] = {
    bytes("{\"type\":\"x\",\"properties\":{\"delta\":\"a\tb\"}}"),
    bytes("{\"type\":\"x\",\"properties\":{\"delta\":\"a\nb\"}}"),
    bytes("{\"type\":\"x\",\"properties\":{\"delta\":\"a\0b\"}}"),
    bytes("{\"type\":\"x\",\"properties\":{\"delta\":\"a\x7f\"}}"),
    bytes("{\"type\":\"x\",\"properties\":{\"delta\":\"\xc3\"}}"),             // cut short
    bytes("{\"type\":\"x\",\"properties\":{\"delta\":\"\xc0\xaf\"}}"),         // overlong
    bytes("{\"type\":\"x\",\"properties\":{\"delta\":\"\xed\xa0\x80\"}}"),     // a surrogate
    bytes("{\"type\":\"x\",\"properties\":{\"delta\":\"\xf4\x90\x80\x80\"}}"), // above U+10FFFF
    bytes("{\"type\":\"x\",\"properties\":{\"delta\":\"\xef\xbf\xbe\"}}"),     // U+FFFE
    bytes("{\"type\":\"x\",\"properties\":{\"delta\":\"\xef\xbb\xbf\"}}"),     // U+FEFF
    bytes("{\"type\":\"x\",\"properties\":{\"delta\":\"\xff\"}}"),
    bytes("{\"type\":\"x\",\"properties\":{\"d\xc3\xa9lta\":\"a\"}}"),
    bytes("\xef\xbb\xbf{\"type\":\"x\"}"),
};

void expectSameAsDocument(const QByteArray& text)
{
    SCOPED_TRACE(text.toStdString());
    // Both results are optional events, so the two parsers must also agree on declining a text.
    EXPECT_EQ(SidecarEvent::parse(text), parseSidecarEventDocument(text));
}

} // namespace

TEST(FlatJson, ReadsTheEventsMadeOfObjectsAndStrings)
{
    FlatJson json;
    ASSERT_TRUE(json.read(deltaLine));
    const FlatJson::Value* payload = json.find(FlatJson::root, QLatin1StringView("payload"));
    // The lookups chain: root, then payload's object, then properties' object.
    ASSERT_TRUE(payload && payload->isObject);
    const FlatJson::Value* properties = json.find(payload->object, QLatin1StringView("properties"));
    ASSERT_TRUE(properties && properties->isObject);
    const FlatJson::Value* delta = json.find(properties->object, QLatin1StringView("delta"));
    // A string value is marked by isObject being false.
    ASSERT_TRUE(delta && !delta->isObject);
    EXPECT_EQ(FlatJson::text(*delta), QStringLiteral("line one\n\t\"quoted\" \\ / é ✓ 😀"));
    // A missing key gives nullptr.
    EXPECT_EQ(json.find(properties->object, QLatin1StringView("missing")), nullptr);
    // An event built by TestEngineServer::event is also read.
    EXPECT_TRUE(json.read(TestEngineServer::event(QStringLiteral("sync"), QJsonObject{{QStringLiteral("name"), QStringLiteral("x")}}, QStringLiteral("/w"))));
}

TEST(FlatJson, DeclinesWhatItCannotReadExactly)
{
    const char* const texts[] = {
        R"({"type":"x","n":1})",
        R"({"type":"x","n":[]})",
        R"({"type":"x","n":null})",
        R"({"type":"x","properties":{"delta":"\u00e9"}})",
        R"({"type":"x","type":"y"})",
        R"({ "type":"x"})",
        R"({"type":"x"} )",
        R"({"a":{"b":{"c":{}}}})",
        R"({"type":"x")",
    };
    FlatJson json;
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(json.read(QByteArrayView(text)));
    }
    // A surrogate encoded as UTF-8 bytes is declined as well.
    EXPECT_FALSE(json.read(QByteArrayView("{\"type\":\"\xed\xa0\x80\"}")));
}

TEST(SidecarEventParse, GivesWhatTheDocumentGivesForEveryText)
{
    expectSameAsDocument(deltaLine);
    for (const char* text : edgeTexts)
        expectSameAsDocument(QByteArray(text));
    for (const QByteArray& bytes : edgeBytes)
        expectSameAsDocument(bytes);
    // Every event the real engine sent, and every cut of a delta.
    for (const QByteArray& data : recordedEventData())
        expectSameAsDocument(data);
    // Runs from the empty prefix up to the whole line, so every cut point, including those inside
    // multi-byte characters and escapes, is compared.
    for (qsizetype length = 0; length <= deltaLine.size(); ++length)
        expectSameAsDocument(deltaLine.left(length));
}

} // namespace flat_json_tests
