/*
 * Checks decode rules, round trips, equality and display helpers for session, session status,
 * permission, question, file node and file content records. Decoding tests compare failurePath
 * against the expected first failing key path or "(decoded)", and use decodeText to inspect what
 * landed. Display tests build requests or nodes in memory and compare displayTitle, displayDetail,
 * name or decodedBytes with expected text, row by row.
 */
#include "EngineTestPrinting.h"
#include "Models/OCFileContent.h"
#include "Models/OCFileNode.h"
#include "Models/OCPermissionRequest.h"
#include "Models/OCQuestionRequest.h"
#include "Models/OCSession.h"
#include "Models/OCSessionStatus.h"

#include <gtest/gtest.h>

namespace oc_session_tests {

// Only id is required. A null title counts as absent, parentID must be a string, and permission
// decodes from any JSON type but keeps a value only when it is a string.
TEST(OCSession, DecodingRules)
{
    struct Case {
        const char* json;
        const char* failurePath; // nullptr: decodes
    };
    const Case cases[] = {
        {R"({"id":"ses_1"})", nullptr},
        {R"({"title":"x"})", "$.id"},
        {R"({"id":"ses_1","title":5})", "$.title"},
        {R"({"id":"ses_1","title":null})", nullptr},
        {R"({"id":"ses_1","time":{"created":"yesterday"}})", "$.time.created"},
        {R"({"id":"ses_1","directory":["/w"]})", "$.directory"},
        // Sub-agent sessions carry permission rules instead of a text.
        {R"({"id":"ses_1","permission":[{"permission":"todowrite","pattern":"*","action":"deny"}]})", nullptr},
        {R"({"id":"ses_1","permission":{"edit":"ask"}})", nullptr},
        {R"({"id":"ses_1","permission":true})", nullptr},
        {R"({"id":"ses_1","parentID":"ses_0"})", nullptr},
        {R"({"id":"ses_1","parentID":7})", "$.parentID"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // A nullptr row expects "(decoded)".
        EXPECT_EQ(failurePath<OCSession>(c.json), c.failurePath ? QString::fromLatin1(c.failurePath) : QStringLiteral("(decoded)"));
    }
    // The null title leaves the session equal to one built from its id alone.
    EXPECT_EQ(decodeText<OCSession>(R"({"id":"ses_1","title":null})"), OCSession{QStringLiteral("ses_1")});
    // An array of permission rules decodes without failing but leaves permission absent.
    EXPECT_FALSE(decodeText<OCSession>(R"({"id":"s","permission":[{"action":"deny"}]})").permission.has_value());
    EXPECT_EQ(decodeText<OCSession>(R"({"id":"s","permission":"ask"})").permission, QStringLiteral("ask"));
    // Members that are not set are left out of the encoded object.
    EXPECT_EQ(json::encode(OCSession{QStringLiteral("ses_1")}), QByteArray(R"({"id":"ses_1"})"));

    // A sub-agent's session keeps the id of the session that started it, on the way in and out.
    const auto child = decodeText<OCSession>(R"({"id":"ses_2","parentID":"ses_1"})");
    EXPECT_EQ(child.parentID, QStringLiteral("ses_1"));
    EXPECT_EQ(json::encode(child), QByteArray(R"({"id":"ses_2","parentID":"ses_1"})"));
    // parentID takes part in equality, so the child differs from a session with the same id alone.
    EXPECT_NE(child, OCSession{QStringLiteral("ses_2")});
}

// Changing created through the optional time breaks equality, so the time is compared member by
// member.
TEST(OCSession, RoundTripAndEquality)
{
    const OCSession session{QStringLiteral("ses_1"), QStringLiteral("Fix the build"), OCTime{.created = 1, .completed = 2},
                            QStringLiteral("ask"), QStringLiteral("/work/app")};
    EXPECT_EQ(json::decode<OCSession>(json::encode(session)), session);
    OCSession moved = session;
    moved.time->created = 5;
    EXPECT_NE(moved, session);
    // A list of sessions fails whole on one bad element.
    EXPECT_EQ(failurePath<std::vector<OCSession>>(R"([{"id":"a"},{"id":1}])"), QStringLiteral("$[1].id"));
}

// type is required on a status; the rest is optional.
TEST(OCSessionStatus, DecodingAndMap)
{
    EXPECT_EQ(failurePath<OCSessionStatus>(R"({"attempt":1})"), QStringLiteral("$.type"));
    EXPECT_EQ(decodeText<OCSessionStatus>(R"({"type":"busy"})"), OCSessionStatus{QStringLiteral("busy")});
    // A status map is keyed by session id and decodes each value as a status.
    const auto statuses = decodeText<std::map<QString, OCSessionStatus>>(
        R"({"ses_a":{"type":"busy"},"ses_b":{"type":"retry","attempt":2,"message":"Rate limited","next":1760000000000}})");
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_EQ(statuses.at(QStringLiteral("ses_b")),
              (OCSessionStatus{QStringLiteral("retry"), 2, QStringLiteral("Rate limited"), 1760000000000.0}));
    EXPECT_EQ(json::decode<OCSessionStatus>(json::encode(statuses.at(QStringLiteral("ses_b")))), statuses.at(QStringLiteral("ses_b")));
    // attempt must be a number, so a quoted "2" fails there.
    EXPECT_EQ(failurePath<OCSessionStatus>(R"({"type":"retry","attempt":"2"})"), QStringLiteral("$.attempt"));
}

// Five exact permission names map to labels; any other text, including "Bash" with a capital and
// the empty string, is shown unchanged.
TEST(OCPermissionRequest, TitleAndDetail)
{
    struct TitleCase {
        const char* permission;
        const char* title;
    };
    const TitleCase titles[] = {
        {"bash", "Run command"}, {"write", "Create file"}, {"edit", "Edit file"}, {"read", "Read file"},
        {"external_directory", "Access outside project"},
        {"Bash", "Bash"},         {"webfetch", "webfetch"}, {"", ""},
    };
    for (const auto& c : titles) {
        OCPermissionRequest request;
        request.permission = QString::fromLatin1(c.permission);
        EXPECT_EQ(request.displayTitle(), QString::fromLatin1(c.title));
    }

    struct DetailCase {
        std::map<QString, QString> metadata;
        std::vector<QString> patterns;
        const char* detail;
    };
    // For "bash" the "command" entry wins whenever the key exists, even when empty, then "path",
    // then the patterns joined with ", "; "filepath" is not read, so the last row gives "".
    const DetailCase details[] = {
        {{{QStringLiteral("command"), QStringLiteral("ls -la")}, {QStringLiteral("path"), QStringLiteral("/w")}}, {}, "ls -la"},
        {{{QStringLiteral("command"), QString()}, {QStringLiteral("path"), QStringLiteral("/w")}}, {}, ""},
        {{{QStringLiteral("path"), QStringLiteral("/w/a.c")}}, {QStringLiteral("*")}, "/w/a.c"},
        {{}, {QStringLiteral("git *"), QStringLiteral("ls *")}, "git *, ls *"},
        {{{QStringLiteral("filepath"), QStringLiteral("/etc/x")}}, {}, ""},
    };
    for (const auto& c : details) {
        OCPermissionRequest request{QStringLiteral("per_1"), QStringLiteral("ses_1"), QStringLiteral("bash"), c.patterns, c.metadata};
        EXPECT_EQ(request.displayDetail(), QString::fromLatin1(c.detail));
    }
    // A request to reach outside the project shows the path itself, not the engine's glob.
    const std::vector<QString> glob{QStringLiteral("/etc/*")};
    const DetailCase outside[] = {
        {{{QStringLiteral("filepath"), QStringLiteral("/etc/hosts")}, {QStringLiteral("parentDir"), QStringLiteral("/etc")}}, glob, "/etc/hosts"},
        {{{QStringLiteral("filepath"), QString()}, {QStringLiteral("parentDir"), QStringLiteral("/etc")}}, glob, "/etc"},
        {{{QStringLiteral("parentDir"), QStringLiteral("/etc")}}, glob, "/etc"},
        {{}, glob, "/etc/*"},
    };
    for (const auto& c : outside) {
        OCPermissionRequest request{QStringLiteral("per_1"), QStringLiteral("ses_1"), QStringLiteral("external_directory"),
                                    c.patterns, c.metadata};
        EXPECT_EQ(request.displayDetail(), QString::fromLatin1(c.detail));
    }
}

// Only the three lowercase texts map to a reply; other case or other words give nullopt.
TEST(OCPermissionReply, RawTexts)
{
    EXPECT_EQ(json::fromString<OCPermissionReply>(u"once"), OCPermissionReply::once);
    EXPECT_EQ(json::fromString<OCPermissionReply>(u"always"), OCPermissionReply::always);
    EXPECT_EQ(json::fromString<OCPermissionReply>(u"reject"), OCPermissionReply::reject);
    EXPECT_FALSE(json::fromString<OCPermissionReply>(u"Once").has_value());
    EXPECT_FALSE(json::fromString<OCPermissionReply>(u"deny").has_value());
    EXPECT_EQ(json::toString(OCPermissionReply::always), QStringLiteral("always"));
}

// Option order counts in question equality, and requests compare their question lists, so a swap
// makes them differ.
TEST(OCQuestionRequest, EqualityOverQuestions)
{
    const OCQuestion question{QStringLiteral("Which?"), QStringLiteral("Pick"),
                              {{QStringLiteral("A"), QStringLiteral("first")}, {QStringLiteral("B"), QStringLiteral("second")}},
                              false, std::nullopt};
    OCQuestion reordered = question;
    std::swap(reordered.options[0], reordered.options[1]);
    EXPECT_NE(reordered, question);
    EXPECT_EQ((OCQuestionRequest{QStringLiteral("que_1"), QStringLiteral("ses_1"), {question}}),
              (OCQuestionRequest{QStringLiteral("que_1"), QStringLiteral("ses_1"), {question}}));
    EXPECT_NE((OCQuestionRequest{QStringLiteral("que_1"), QStringLiteral("ses_1"), {question}}),
              (OCQuestionRequest{QStringLiteral("que_1"), QStringLiteral("ses_1"), {reordered}}));
}

// name is the last non-empty path segment, so trailing and doubled slashes are skipped and
// "/a//b//" gives "b"; "/" and "" stay as they are.
TEST(OCFileNode, NamesAndKinds)
{
    struct Case {
        const char* path;
        const char* name;
    };
    const Case cases[] = {
        {"src/app/main.c", "main.c"}, {"src/", "src"}, {"README.md", "README.md"}, {"/", "/"}, {"", ""}, {"/a//b//", "b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ((OCFileNode{QString::fromLatin1(c.path), QStringLiteral("file")}).name(), QString::fromLatin1(c.name));
    }
    const auto node = decodeText<OCFileNode>(R"({"name":"src","path":"src/","absolute":"/w/src","type":"directory","ignored":false})");
    EXPECT_TRUE(node.isDirectory());
    // id is the path, including its trailing slash.
    EXPECT_EQ(node.id(), QStringLiteral("src/"));
    EXPECT_FALSE(node.size.has_value());
    // isDirectory compares type exactly, so "Directory" and "symlink" are not directories.
    EXPECT_FALSE((OCFileNode{QStringLiteral("a"), QStringLiteral("Directory")}).isDirectory());
    EXPECT_FALSE((OCFileNode{QStringLiteral("a"), QStringLiteral("symlink")}).isDirectory());
    EXPECT_EQ(failurePath<OCFileNode>(R"({"path":"a"})"), QStringLiteral("$.type"));
    // size is optional but must be a number when present.
    EXPECT_EQ(failurePath<OCFileNode>(R"({"path":"a","type":"file","size":"12"})"), QStringLiteral("$.size"));
}

// decodedBytes returns bytes only for type "binary" with encoding exactly "base64" and strictly
// valid content: a newline, a character outside the alphabet or missing padding gives nullopt,
// while empty content gives an empty array, not nullopt.
TEST(OCFileContent, KindsAndDecodedBytes)
{
    struct Case {
        const char* json;
        std::optional<QByteArray> bytes;
    };
    const Case cases[] = {
        {R"({"type":"binary","content":"AAEC/w==","encoding":"base64","mimeType":"image/png"})", QByteArray("\x00\x01\x02\xff", 4)},
        {R"({"type":"binary","content":"","encoding":"base64"})", QByteArray()},
        {R"({"type":"text","content":"AAEC/w==","encoding":"base64"})", std::nullopt},
        {R"({"type":"binary","content":"AAEC/w==","encoding":"hex"})", std::nullopt},
        {R"({"type":"binary","content":"AAEC/w=="})", std::nullopt},
        {R"({"type":"binary","content":"AAEC\n/w==","encoding":"base64"})", std::nullopt},
        {R"({"type":"binary","content":"AA*C/w==","encoding":"base64"})", std::nullopt},
        {R"({"type":"binary","content":"AAEC/w","encoding":"base64"})", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const auto content = decodeText<OCFileContent>(c.json);
        EXPECT_EQ(content.decodedBytes(), c.bytes);
    }
    const auto text = decodeText<OCFileContent>(R"({"type":"text","content":"hello"})");
    EXPECT_TRUE(text.isText());
    EXPECT_FALSE(text.isBinary());
    // content is required even for a text file.
    EXPECT_EQ(failurePath<OCFileContent>(R"({"type":"text"})"), QStringLiteral("$.content"));
}

} // namespace oc_session_tests
