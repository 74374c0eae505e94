// The cloud context from the environment and the stored sign-in, and which stored token sets count.

#include "CloudServiceTestSupport.h"
#include "Models/ReferenceDate.h"
#include "Networking/CloudServiceConfigurationFactory.h"
#include "Security/KeychainClientError.h"

namespace cloud_service_configuration_tests {

using namespace cloud_service_test;
using CloudServiceConfigurationFactory::defaultContext;
using CloudServiceConfigurationFactory::Environment;
using CloudServiceConfigurationFactory::ProcessInfo;

namespace {

// A keychain that counts what is asked of it, over an in-memory one; reads can be made to fail.
struct CountingKeychain {
    // The in-memory keychain that every client() and store() made from this object reads and
    // writes, so an item saved through one store is seen by the next.
    std::shared_ptr<InMemoryKeychain> memory = InMemoryKeychain::create();
    // The counters and the fail flag are held by shared pointer and captured by copy in the
    // wrapping lambdas, so a count made inside a client shows up here and a flag set later reaches
    // clients already made.
    std::shared_ptr<int> loads = std::make_shared<int>(0);
    std::shared_ptr<int> deletes = std::make_shared<int>(0);
    std::shared_ptr<bool> failReads = std::make_shared<bool>(false);

    // Copies the in-memory client and replaces only loading and deleting with counting versions;
    // saving and any other member pass straight through, so saves are never counted.
    KeychainClient client() const
    {
        KeychainClient inner = memory->asClient();
        KeychainClient counting = inner;
        // The load is counted before the fail check, so a read made to throw still counts as one
        // load and leaves the stored item untouched.
        counting.loadData = [inner, loads = loads, failReads = failReads](const QString& s, const QString& a) {
            ++*loads;
            if (*failReads)
                throw KeychainClientError::operationFailed(-25308);
            return inner.loadData(s, a);
        };
        // Counts every delete request, then forwards it to the in-memory keychain.
        counting.deleteData = [inner, deletes = deletes](const QString& s, const QString& a) {
            ++*deletes;
            inner.deleteData(s, a);
        };
        return counting;
    }
    // Each call builds a new store on the primary service and account over a fresh counting
    // client, but they all share the same memory and counters.
    AuthSessionStore store() const
    {
        return AuthSessionStore{AuthSessionStore::primaryService, AuthSessionStore::primaryAccount, client()};
    }
    // True when anything at all is stored, whatever its service or account.
    bool hasItem() const { return memory->count() > 0; }
};

// A fixed "now" passed to every call, so expiry decisions never depend on the real clock.
const QDateTime kNow = utcSeconds(1'777'000'000);

// Only the user and the three dates vary; the other fields are fixed, so a loaded set can be
// compared whole against the one saved.
CloudTokenSet tokenSet(const QString& user, QDateTime issued, QDateTime accessExpiry, QDateTime refreshExpiry)
{
    return CloudTokenSet{user, QStringLiteral("password"), QStringLiteral("stored-token"), QStringLiteral("refresh"),
                         std::move(issued), std::move(accessExpiry), std::move(refreshExpiry)};
}

} // namespace

// With an empty map, no process info and no store, every field takes its fallback.
TEST(CloudServiceConfiguration, WithNothingSetTheContextIsTheLocalDefault)
{
    const CloudDashboardContext context = defaultContext(Environment{}, ProcessInfo{}, std::nullopt, kNow);
    EXPECT_EQ(context.baseURL, defaultCloudBaseURL());
    EXPECT_EQ(context.userID, QStringLiteral("local-user"));
    EXPECT_FALSE(context.accessToken.has_value());
    EXPECT_EQ(context.bootstrapProvider, CloudAuthProvider::github);
    EXPECT_EQ(context.tier, BillingTier::free);
    EXPECT_FALSE(context.monthlyBudgetTokens.has_value());
}

// Each row sets one variable alone. User ID and access token are kept verbatim, even empty or
// padded. Provider and tier match case-sensitively with no trimming, and an unknown provider falls
// back to github. The budget takes at most one sign and ASCII digits within qint64, leading zeros
// included. For example, "9223372036854775808" is one past the qint64 maximum, so it yields no
// budget, as does any space, exponent, hex prefix or doubled sign.
TEST(CloudServiceConfiguration, EachVariableFollowsItsRule)
{
    struct Row {
        const char* variable;
        const char* value;
        std::function<void(const CloudDashboardContext&)> check;
    };
    const std::vector<Row> rows{
        {"QUELT_CLOUD_BASE_URL", "https://cloud.example/api/",
         [](const auto& c) { EXPECT_EQ(c.baseURL, QUrl("https://cloud.example/api/")); }},
        {"QUELT_CLOUD_BASE_URL", "http://127.0.0.1:9/", [](const auto& c) { EXPECT_EQ(c.baseURL.port(), 9); }},
        {"QUELT_USER_ID", "", [](const auto& c) { EXPECT_EQ(c.userID, QString()); }},
        {"QUELT_USER_ID", " User ", [](const auto& c) { EXPECT_EQ(c.userID, QStringLiteral(" User ")); }},
        {"QUELT_ACCESS_TOKEN", "", [](const auto& c) { EXPECT_EQ(c.accessToken, QString()); }},
        {"QUELT_BOOTSTRAP_PROVIDER", "password",
         [](const auto& c) { EXPECT_EQ(c.bootstrapProvider, CloudAuthProvider::password); }},
        {"QUELT_BOOTSTRAP_PROVIDER", "device-flow",
         [](const auto& c) { EXPECT_EQ(c.bootstrapProvider, CloudAuthProvider::deviceFlow); }},
        {"QUELT_BOOTSTRAP_PROVIDER", "Password",
         [](const auto& c) { EXPECT_EQ(c.bootstrapProvider, CloudAuthProvider::github); }},
        {"QUELT_BOOTSTRAP_PROVIDER", "GitHub",
         [](const auto& c) { EXPECT_EQ(c.bootstrapProvider, CloudAuthProvider::github); }},
        {"QUELT_USER_TIER", "pro", [](const auto& c) { EXPECT_EQ(c.tier, BillingTier::pro); }},
        {"QUELT_USER_TIER", "Pro", [](const auto& c) { EXPECT_EQ(c.tier, BillingTier::free); }},
        {"QUELT_USER_TIER", " pro", [](const auto& c) { EXPECT_EQ(c.tier, BillingTier::free); }},
        {"QUELT_MONTHLY_BUDGET_TOKENS", "500", [](const auto& c) { EXPECT_EQ(c.monthlyBudgetTokens, 500); }},
        {"QUELT_MONTHLY_BUDGET_TOKENS", "+500", [](const auto& c) { EXPECT_EQ(c.monthlyBudgetTokens, 500); }},
        {"QUELT_MONTHLY_BUDGET_TOKENS", "-5", [](const auto& c) { EXPECT_EQ(c.monthlyBudgetTokens, -5); }},
        {"QUELT_MONTHLY_BUDGET_TOKENS", "007", [](const auto& c) { EXPECT_EQ(c.monthlyBudgetTokens, 7); }},
        {"QUELT_MONTHLY_BUDGET_TOKENS", "9223372036854775807",
         [](const auto& c) { EXPECT_EQ(c.monthlyBudgetTokens, std::numeric_limits<qint64>::max()); }},
        {"QUELT_MONTHLY_BUDGET_TOKENS", "-9223372036854775808",
         [](const auto& c) { EXPECT_EQ(c.monthlyBudgetTokens, std::numeric_limits<qint64>::min()); }},
        {"QUELT_MONTHLY_BUDGET_TOKENS", "9223372036854775808",
         [](const auto& c) { EXPECT_FALSE(c.monthlyBudgetTokens); }},
        {"QUELT_MONTHLY_BUDGET_TOKENS", " 500", [](const auto& c) { EXPECT_FALSE(c.monthlyBudgetTokens); }},
        {"QUELT_MONTHLY_BUDGET_TOKENS", "500 ", [](const auto& c) { EXPECT_FALSE(c.monthlyBudgetTokens); }},
        {"QUELT_MONTHLY_BUDGET_TOKENS", "5e5", [](const auto& c) { EXPECT_FALSE(c.monthlyBudgetTokens); }},
        {"QUELT_MONTHLY_BUDGET_TOKENS", "", [](const auto& c) { EXPECT_FALSE(c.monthlyBudgetTokens); }},
        {"QUELT_MONTHLY_BUDGET_TOKENS", "+", [](const auto& c) { EXPECT_FALSE(c.monthlyBudgetTokens); }},
        {"QUELT_MONTHLY_BUDGET_TOKENS", "0x10", [](const auto& c) { EXPECT_FALSE(c.monthlyBudgetTokens); }},
        {"QUELT_MONTHLY_BUDGET_TOKENS", "+-5", [](const auto& c) { EXPECT_FALSE(c.monthlyBudgetTokens); }},
        // Digits of other scripts are digits to Unicode, not to this rule.
        {"QUELT_MONTHLY_BUDGET_TOKENS", "\xd9\xa5\xd9\xa0", [](const auto& c) { EXPECT_FALSE(c.monthlyBudgetTokens); }},
    };
    for (const Row& row : rows) {
        // All rows share one loop, so the trace names the variable and value of a failing row.
        SCOPED_TRACE(std::string(row.variable) + "=\"" + row.value + "\"");
        // The value is decoded as UTF-8, so the last row reaches the parser as non-ASCII digit
        // characters.
        const Environment environment{{QString::fromLatin1(row.variable), QString::fromUtf8(row.value)}};
        row.check(defaultContext(environment, ProcessInfo{}, std::nullopt, kNow));
    }
}

// A missing map means the process environment is read; an empty map still counts as given, so the
// process's user ID is ignored and the default applies.
TEST(CloudServiceConfiguration, AGivenMapReplacesTheProcessEnvironmentEvenWhenEmpty)
{
    const ProcessInfo process{{{QStringLiteral("QUELT_USER_ID"), QStringLiteral("from-process")}}};
    EXPECT_EQ(defaultContext(std::nullopt, process, std::nullopt, kNow).userID, QStringLiteral("from-process"));
    EXPECT_EQ(defaultContext(Environment{}, process, std::nullopt, kNow).userID, QStringLiteral("local-user"));
}

// Each malformed base URL throws before the stored sign-in is consulted.
TEST(CloudServiceConfiguration, ABaseURLThatGoesNowhereFailsNamingItAndLeavesTheKeychainAlone)
{
    CountingKeychain keychain;
    // The refresh expiry is one second before kNow, so any read of this set would delete it.
    keychain.store().save(tokenSet(QStringLiteral("u"), kNow.addDays(-1), kNow.addDays(-1), kNow.addSecs(-1)));
    // These cover empty text, plain words, a missing scheme, non-HTTP schemes, a scheme with no
    // host and a custom scheme.
    for (const char* text : {"", "not a url", "cloud.example/api", "ftp://cloud.example/", "file:///etc/passwd",
                             "http://", "queltcode://auth"}) {
        SCOPED_TRACE(text);
        const Environment environment{{QStringLiteral("QUELT_CLOUD_BASE_URL"), QString::fromUtf8(text)}};
        try {
            defaultContext(environment, ProcessInfo{}, keychain.store(), kNow);
            ADD_FAILURE() << "no failure";
        } catch (const CloudAPIError& error) {
            // The error carries the raw text as given, and its description repeats that text
            // verbatim.
            EXPECT_EQ(error, CloudAPIError::invalidURL(QString::fromUtf8(text)));
            EXPECT_EQ(error.description(),
                      QStringLiteral("Invalid cloud API URL for path ") + QString::fromUtf8(text) + QStringLiteral("."));
        }
    }
    // Zero loads and zero deletes show the URL check runs before any keychain access.
    EXPECT_EQ(*keychain.loads, 0);
    EXPECT_EQ(*keychain.deletes, 0);
    EXPECT_TRUE(keychain.hasItem()); // expired, but never read, so never deleted
}

TEST(CloudServiceConfiguration, TheStoredSignInFillsUserAndTokenButNotProviderOrTier)
{
    CountingKeychain keychain;
    // The access token expired five seconds ago, but the refresh expiry is three days ahead, so
    // the set still counts and its token is used.
    keychain.store().save(tokenSet(QStringLiteral("stored-user"), kNow.addDays(-1), kNow.addSecs(-5), kNow.addDays(3)));
    const Environment environment{{QStringLiteral("QUELT_USER_TIER"), QStringLiteral("team")}};
    const CloudDashboardContext context = defaultContext(environment, ProcessInfo{}, keychain.store(), kNow);
    EXPECT_EQ(context.userID, QStringLiteral("stored-user"));
    EXPECT_EQ(context.accessToken, QStringLiteral("stored-token"));
    EXPECT_EQ(context.bootstrapProvider, CloudAuthProvider::github); // the stored "password" is not used
    // The tier comes from the environment even though a stored set was loaded.
    EXPECT_EQ(context.tier, BillingTier::team);

    // Variables that are present win over the stored set, even when they are empty.
    const Environment overriding{{QStringLiteral("QUELT_USER_ID"), QString()},
                                 {QStringLiteral("QUELT_ACCESS_TOKEN"), QString()}};
    const CloudDashboardContext empty = defaultContext(overriding, ProcessInfo{}, keychain.store(), kNow);
    EXPECT_EQ(empty.userID, QString());
    EXPECT_EQ(empty.accessToken, QString());
}

// The expired set is cleaned up even though neither of its fields is needed.
TEST(CloudServiceConfiguration, AnExpiredStoredSetIsDeletedEvenWhenTheEnvironmentSuppliesBoth)
{
    CountingKeychain keychain;
    keychain.store().save(tokenSet(QStringLiteral("u"), kNow.addDays(-3), kNow.addDays(-2), kNow.addDays(-1)));
    const Environment environment{{QStringLiteral("QUELT_USER_ID"), QStringLiteral("env-user")},
                                  {QStringLiteral("QUELT_ACCESS_TOKEN"), QStringLiteral("env-token")}};
    const CloudDashboardContext context = defaultContext(environment, ProcessInfo{}, keychain.store(), kNow);
    EXPECT_EQ(context.userID, QStringLiteral("env-user"));
    EXPECT_EQ(context.accessToken, QStringLiteral("env-token"));
    // The item is gone, so the store was read and the expired set deleted despite both values
    // coming from the environment.
    EXPECT_FALSE(keychain.hasItem());
}

// A set counts only while its refresh expiry is strictly after now, so an expiry equal to now is
// rejected. A set that does not count is deleted. A set whose refresh expiry is at or before its
// issue time counts whatever the dates: with all three dates equal and a day in the past, it is
// still loaded.
TEST(CloudServiceStoredTokenSet, WhichStoredSetsCountAndWhichAreDeleted)
{
    struct Row {
        const char* name;
        CloudTokenSet stored;
        bool usable;
        bool kept;
    };
    const QDateTime past = kNow.addDays(-1);
    const std::vector<Row> rows{
        {"refresh expiry ahead, access expired", tokenSet("u", past, kNow.addSecs(-1), kNow.addSecs(1)), true, true},
        {"refresh expiry is now", tokenSet("u", past, kNow.addSecs(-1), kNow), false, false},
        {"refresh expiry passed", tokenSet("u", past, past, kNow.addSecs(-1)), false, false},
        {"three equal dates never expire", tokenSet("u", past, past, past), true, true},
        {"both expiries before the issue time", tokenSet("u", past, past.addSecs(-9), past.addSecs(-1)), true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CountingKeychain keychain;
        keychain.store().save(row.stored);
        const std::optional<CloudTokenSet> loaded = CloudServiceSession::loadStoredTokenSet(keychain.store(), kNow);
        EXPECT_EQ(loaded.has_value(), row.usable);
        EXPECT_EQ(keychain.hasItem(), row.kept);
        // Mirrors the at-or-before-issue rule. Such a set comes back with both expiries pushed to
        // the far future, while the keychain keeps the original dates.
        if (loaded && row.stored.refreshTokenExpiresAt <= row.stored.issuedAt) {
            EXPECT_EQ(loaded->accessTokenExpiresAt, referenceDate::distantFuture());
            EXPECT_EQ(loaded->refreshTokenExpiresAt, referenceDate::distantFuture());
            EXPECT_EQ(keychain.store().load(), row.stored); // not rewritten
        } else if (loaded) {
            EXPECT_EQ(*loaded, row.stored);
        }
    }
}

// Bytes that do not decode as a token set are deleted. A read that throws returns nothing and
// deletes nothing, so the item survives for a later attempt.
TEST(CloudServiceStoredTokenSet, ADamagedItemIsDeletedButAReadErrorKeepsIt)
{
    CountingKeychain damaged;
    // Raw bytes are written through the client directly, skipping the store's encoding, to plant
    // an undecodable item.
    damaged.client().saveData("not a token set", AuthSessionStore::primaryService, AuthSessionStore::primaryAccount);
    EXPECT_FALSE(CloudServiceSession::loadStoredTokenSet(damaged.store(), kNow));
    EXPECT_FALSE(damaged.hasItem());

    CountingKeychain unreadable;
    unreadable.store().save(tokenSet("u", kNow, kNow.addDays(1), kNow.addDays(2)));
    *unreadable.failReads = true;
    EXPECT_FALSE(CloudServiceSession::loadStoredTokenSet(unreadable.store(), kNow));
    EXPECT_EQ(*unreadable.deletes, 0);
    EXPECT_TRUE(unreadable.hasItem());
}

} // namespace cloud_service_configuration_tests
