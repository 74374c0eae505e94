/*
 * Tests the FieldList helpers on small structs that declare a fieldList. names, changed and equal
 * work field by field in declaration order. dump and the test diff print values but redact fields
 * marked secret, types that declare isSecret, Secret wrappers and a runtime descriptor's
 * authHeader. A final test shows that JSON encoding still carries the header and round-trips the
 * descriptor.
 */
#include "State/FieldList.h"

#include "Models/SidecarRuntimeDescriptor.h"
#include "TestDescribe.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <map>

namespace field_list_tests {

namespace {

struct Account {
    QString email;
    QString password;
    int logins = 0;
    bool operator==(const Account&) const = default;
    static constexpr auto fieldList()
    {
        // The password is declared with secret, which hides its value in dumps while changed still
        // names it.
        return FieldSet{fieldlist::field("email", &Account::email), fieldlist::secret("password", &Account::password),
                          fieldlist::field("logins", &Account::logins)};
    }
};

// A type that is secret wherever it appears, without a field saying so.
struct KeyMap {
    std::map<QString, QString> keys;
    bool operator==(const KeyMap&) const = default;
    // Makes this type's contents redacted even though Holder declares it with plain field.
    static constexpr bool isSecret = true;
};

struct Holder {
    Account account;
    std::optional<SidecarRuntimeDescriptor> engine;
    KeyMap providerKeys;
    // Redacted by its wrapper type, with no secret marking on the field.
    Secret<QString> relayToken;
    std::vector<QString> recent;
    bool operator==(const Holder&) const = default;
    static constexpr auto fieldList()
    {
        return FieldSet{fieldlist::field("account", &Holder::account), fieldlist::field("engine", &Holder::engine),
                          fieldlist::field("providerKeys", &Holder::providerKeys),
                          fieldlist::field("relayToken", &Holder::relayToken), fieldlist::field("recent", &Holder::recent)};
    }
};

SidecarRuntimeDescriptor descriptor(QString authHeader)
{
    SidecarRuntimeDescriptor d;
    d.hostname = QStringLiteral("127.0.0.1");
    d.port = 4096;
    d.baseURL = QUrl(QStringLiteral("http://127.0.0.1:4096"));
    d.apiVersion = QStringLiteral("1");
    // A fixed time keeps copies of the descriptor equal, so only the fields a test changes differ.
    d.startedAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, QTimeZone::utc());
    d.authHeader = std::move(authHeader);
    return d;
}

} // namespace

TEST(FieldList, NamesFollowDeclarationOrder)
{
    EXPECT_EQ(fieldlist::names<Account>(), (QStringList{"email", "password", "logins"}));
}

TEST(FieldList, ChangedNamesExactlyTheFieldsThatDiffer)
{
    const Account before{QStringLiteral("a@b.c"), QStringLiteral("pw"), 1};
    struct Case {
        const char* label;
        std::function<void(Account&)> change;
        QStringList expected;
    };
    const std::vector<Case> cases{
        {"nothing", [](Account&) {}, {}},
        {"one field", [](Account& a) { a.logins = 2; }, {"logins"}},
        {"a secret field", [](Account& a) { a.password = QStringLiteral("other"); }, {"password"}},
        {"two fields, declaration order", [](Account& a) { a.logins = 5, a.email = QStringLiteral("x@y.z"); },
         {"email", "logins"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Account after = before;
        c.change(after);
        EXPECT_EQ(fieldlist::changed(before, after), c.expected);
        // equal holds exactly when changed finds no field.
        EXPECT_EQ(fieldlist::equal(before, after), c.expected.isEmpty());
    }
}

TEST(FieldList, DumpPrintsOneLinePerFieldAndRedactsSecretFields)
{
    const Account account{QStringLiteral("a@b.c"), QStringLiteral("hunter2"), 3};
    const QString dump = fieldlist::dump(account);
    // Strings are quoted, integers are bare, the secret shows as <redacted>, and lines are joined
    // by newlines with no trailing one.
    EXPECT_EQ(dump, QStringLiteral("email: \"a@b.c\"\npassword: <redacted>\nlogins: 3"));
    EXPECT_FALSE(dump.contains(QStringLiteral("hunter2")));
}

TEST(FieldList, SecretTypesAreRedactedWhereverTheyAppear)
{
    Holder holder;
    holder.providerKeys.keys[QStringLiteral("gemini")] = QStringLiteral("AIza-key");
    holder.relayToken = QStringLiteral("relay-secret");
    holder.recent = {QStringLiteral("/home/me/project")};
    const QString dump = fieldlist::dump(holder);
    EXPECT_FALSE(dump.contains(QStringLiteral("AIza-key"))) << dump.toStdString();
    EXPECT_FALSE(dump.contains(QStringLiteral("relay-secret"))) << dump.toStdString();
    // A plain vector of strings prints in brackets with quoted items.
    EXPECT_TRUE(dump.contains(QStringLiteral("recent: [\"/home/me/project\"]"))) << dump.toStdString();
}

TEST(FieldList, DiffOfAStateHoldingARuntimeDescriptorLeavesOutItsAuthorizationHeader)
{
    const QString header = QStringLiteral("Basic b3BlbmNvZGU6c2VjcmV0LXBhc3N3b3Jk");
    Holder expected;
    expected.engine = descriptor(header);
    Holder actual = expected;
    actual.engine->port = 4097;
    actual.engine->authHeader = QStringLiteral("Basic b3RoZXI6b3RoZXItcGFzc3dvcmQ=");

    const QString diff = testing_describe::diff(expected, actual);
    // Nested fields are named by a dotted path, with the expected and actual values.
    EXPECT_TRUE(diff.contains(QStringLiteral("engine.port: expected 4096 but was 4097"))) << diff.toStdString();
    // A secret field that differs is reported only as differing.
    EXPECT_TRUE(diff.contains(QStringLiteral("engine.authHeader: differs (<redacted>)"))) << diff.toStdString();
    // A fragment of each header is searched for, so any leak of either header's text is caught.
    EXPECT_FALSE(diff.contains(QStringLiteral("b3Bl"))) << diff.toStdString();
    EXPECT_FALSE(diff.contains(QStringLiteral("b3Ro"))) << diff.toStdString();

    // Printed whole (an absent descriptor against a present one), the header stays out too.
    Holder without;
    const QString whole = testing_describe::diff(without, expected);
    // With no descriptor on one side, the whole record is printed as a block, and the header must
    // still be left out of it.
    EXPECT_TRUE(whole.contains(QStringLiteral("engine: expected none but was {"))) << whole.toStdString();
    EXPECT_FALSE(whole.contains(QStringLiteral("b3Bl"))) << whole.toStdString();
}

TEST(FieldList, DescribingAJsonRecordKeepsItsWireCodingUnchanged)
{
    // Redaction is for descriptions only: the engine still receives the header.
    const auto d = descriptor(QStringLiteral("Basic abc"));
    // Encoding writes the header in clear, and decoding it gives back an equal descriptor.
    EXPECT_TRUE(json::encode(d).contains("\"authHeader\":\"Basic abc\""));
    EXPECT_EQ(json::decode<SidecarRuntimeDescriptor>(json::encode(d)), d);
}

} // namespace field_list_tests
