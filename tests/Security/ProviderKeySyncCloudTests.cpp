// Restoring, saving and clearing provider keys through the test cloud, over an in-memory keychain.

#include "Networking/CloudAPITestSupport.h"
#include "Security/InMemoryKeychain.h"
#include "Security/KeychainClientError.h"
#include "Security/ProviderKeySync.h"

#include <gtest/gtest.h>

#include <set>

namespace provider_key_sync_cloud_tests {

using cloud_test::await;
using cloud_test::failure;

namespace {

// Using the store's service name lets put and item reach the same items that ProviderKeySync reads
// and writes.
const QString service = ProviderKeyLocalStore::serviceName;

struct Fixture {
    TestCloudServer cloud;
    std::shared_ptr<InMemoryKeychain> memory = InMemoryKeychain::create();
    // Accounts listed here make saveData throw, to test how pull reacts to keychain failures.
    std::set<QString> failingSaves;

    KeychainClient keychain()
    {
        KeychainClient client = memory->asClient();
        const auto save = client.saveData;
        // The original saveData is captured by value and wrapped. Listed accounts throw
        // KeychainClientError(-25291); all others pass through. The lambda captures this, so the
        // Fixture must outlive the returned client.
        client.saveData = [this, save](const QByteArray& value, const QString& s, const QString& account) {
            if (failingSaves.count(account))
                throw KeychainClientError(-25291);
            save(value, s, account);
        };
        return client;
    }
    // Each call builds a new ProviderKeySync over a new wrapped client, but every client shares
    // memory, so keychain state carries over between calls.
    ProviderKeySync sync() { return ProviderKeySync{ProviderKeyLocalStore{keychain()}}; }

    CloudDashboardContext context(std::optional<QString> token = QStringLiteral("access-1"))
    {
        CloudDashboardContext context;
        context.baseURL = cloud.baseUrl();
        context.userID = QStringLiteral("u1");
        // A nullopt token can be passed to build a context without one.
        context.accessToken = std::move(token);
        return context;
    }

    // put and item use a plain client, so they skip the failing-save wrapper.
    void put(const QString& provider, const QString& key) { memory->asClient().saveData(key.toUtf8(), service, provider); }
    std::optional<QString> item(const QString& provider)
    {
        const auto bytes = memory->asClient().loadData(service, provider);
        return bytes ? std::optional<QString>(QString::fromUtf8(*bytes)) : std::nullopt;
    }
};

} // namespace

TEST(ProviderKeySyncCloud, PullWritesNonEmptyKeysAndReturnsEveryEntry)
{
    Fixture f;
    f.put("z-ai", "old-zai");
    f.put("context7", "c7");
    // The answer holds an empty z-ai key, gemini twice, and a key with surrounding spaces.
    f.cloud.respond("GET", "v1/provider-keys/u1/reveal",
                    R"({"providers":[{"provider":"z-ai","key":""},{"provider":"exa","key":"k-exa"},)"
                    R"({"provider":"gemini","key":"g-first"},{"provider":"gemini","key":"g-later"},)"
                    R"({"provider":"custom","key":" spaced "}]})");

    const std::map<QString, QString> keys = await(f.sync().pull(f.context(), {}));

    // Every entry is returned, the empty one included; for duplicates the later gemini wins, and
    // spaces are kept as given.
    const std::map<QString, QString> expected{
        {"z-ai", ""}, {"exa", "k-exa"}, {"gemini", "g-later"}, {"custom", " spaced "}};
    EXPECT_TRUE(keys == expected);
    EXPECT_EQ(f.item("z-ai"), QStringLiteral("old-zai")) << "an empty cloud key never replaces a local one";
    EXPECT_EQ(f.item("context7"), QStringLiteral("c7")) << "pull never deletes";
    EXPECT_EQ(f.item("exa"), QStringLiteral("k-exa"));
    EXPECT_EQ(f.item("gemini"), QStringLiteral("g-later"));
    EXPECT_EQ(f.item("custom"), QStringLiteral(" spaced "));
    // Five items: z-ai and context7 kept from before, plus exa, gemini and custom written by the
    // pull.
    EXPECT_EQ(f.memory->count(), 5);

    const auto request = f.cloud.lastRequest();
    // A route given as "v1/..." is sent under /api/, with the access token as a Bearer header.
    EXPECT_EQ(request.requestLine, QByteArray("GET /api/v1/provider-keys/u1/reveal HTTP/1.1"));
    EXPECT_EQ(request.header("authorization"), QByteArray("Bearer access-1"));
}

TEST(ProviderKeySyncCloud, PullThatFailsInTheCloudLeavesTheKeychainUnchanged)
{
    struct Case {
        const char* name;
        std::function<void(TestCloudServer&)> script;
        QString expectedDescription;
    };
    // Every case must come back as a SyncError of kind network and leave the keychain untouched.
    const Case cases[] = {
        {"401", [](TestCloudServer& c) { c.fail("GET", "v1/provider-keys/u1/reveal", 401, "invalid_credentials"); },
         QStringLiteral("Cloud session is not authorized. Sign in again.")},
        {"500", [](TestCloudServer& c) { c.respond("GET", "v1/provider-keys/u1/reveal", "oops", 500); },
         QStringLiteral("Cloud API request failed with status 500: oops")},
        {"bad answer",
         [](TestCloudServer& c) {
             // The second provider has no key, so decoding fails with a path to the missing field.
             // The first provider's key must not leak into the error text, and must not reach the
             // keychain either.
             c.respond("GET", "v1/provider-keys/u1/reveal", R"({"providers":[{"provider":"exa","key":"secret-exa"},{"provider":"z-ai"}]})");
         },
         QStringLiteral("missing required key at $.providers[1].key")},
        {"connection cut", [](TestCloudServer& c) { c.drop("GET", "v1/provider-keys/u1/reveal"); }, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.put("z-ai", "old-zai");
        c.script(f.cloud);
        const auto error = failure<ProviderKeySync::SyncError>(f.sync().pull(f.context(), {}));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), ProviderKeySync::SyncError::Kind::network);
        // An empty expected text checks only that some description exists, as in the
        // connection-cut case.
        if (!c.expectedDescription.isEmpty()) {
            EXPECT_EQ(error->description(), c.expectedDescription);
        }
        EXPECT_FALSE(error->description().isEmpty());
        EXPECT_FALSE(error->description().contains(QStringLiteral("secret-exa")));
        // One item, the original z-ai, means no key from the answer was written.
        EXPECT_EQ(f.memory->count(), 1);
        EXPECT_EQ(f.item("z-ai"), QStringLiteral("old-zai"));
    }
}

TEST(ProviderKeySyncCloud, PullStopsAtAKeychainFailureAndThrowsIt)
{
    Fixture f;
    f.failingSaves.insert("gemini");
    f.cloud.respond("GET", "v1/provider-keys/u1/reveal",
                    R"({"providers":[{"provider":"exa","key":"k-exa"},{"provider":"gemini","key":"g"}]})");
    // The keychain error comes back as is, not wrapped in a SyncError, and gemini stays absent.
    const auto error = failure<KeychainClientError>(f.sync().pull(f.context(), {}));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->status(), -25291);
    EXPECT_FALSE(f.item("gemini"));
}

TEST(ProviderKeySyncCloud, CancelledPullWritesNothing)
{
    Fixture f;
    // The request is held open so that cancelling happens mid-flight. waitForRequests makes sure
    // the request reached the server first.
    f.cloud.hang("GET", "v1/provider-keys/u1/reveal");
    CancellationToken token;
    auto outcome = cloud_test::start(f.sync().pull(f.context(), token));
    ASSERT_TRUE(f.cloud.waitForRequests(1));
    token.cancel();
    // The outcome must already be finished right after cancel() returns, and it must end in
    // CancellationError.
    ASSERT_TRUE(outcome->finished);
    EXPECT_THROW(std::rethrow_exception(outcome->error), CancellationError);
    // Cancelling closes the connection, and nothing is written.
    EXPECT_TRUE(f.cloud.waitForAllClosed());
    EXPECT_EQ(f.memory->count(), 0);
}

TEST(ProviderKeySyncCloud, SaveStoresInTheCloudThenLocally)
{
    Fixture f;
    f.cloud.respond("PUT", "v1/provider-keys/u1/exa", R"({"ok":true,"userId":"u1","provider":"exa","hasOverride":true})");
    // The key is stored locally only after the PUT succeeds, and it is sent as a JSON body {"key":
    // ...}.
    await(f.sync().save("exa", "sk-new", f.context(), {}));
    EXPECT_EQ(f.item("exa"), QStringLiteral("sk-new"));
    const auto request = f.cloud.lastRequest();
    EXPECT_EQ(request.method, QByteArray("PUT"));
    EXPECT_EQ(request.target, QByteArray("/api/v1/provider-keys/u1/exa"));
    EXPECT_EQ(request.body, QByteArray(R"({"key":"sk-new"})"));

    // Refused by the cloud: nothing is written locally.
    f.cloud.fail("PUT", "v1/provider-keys/u1/exa", 422, "invalid_key");
    const auto error = failure<ProviderKeySync::SyncError>(f.sync().save("exa", "sk-rejected", f.context(), {}));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description(), QStringLiteral("Cloud API request failed with status 422: invalid_key"));
    // The refused save left the earlier key in place.
    EXPECT_EQ(f.item("exa"), QStringLiteral("sk-new"));
}

TEST(ProviderKeySyncCloud, ClearRemovesInTheCloudThenLocally)
{
    Fixture f;
    f.put("gemini", "g");
    f.cloud.fail("DELETE", "v1/provider-keys/u1/gemini", 503, "unavailable");
    // A failed DELETE in the cloud leaves the local key.
    EXPECT_TRUE(failure<ProviderKeySync::SyncError>(f.sync().clear("gemini", f.context(), {})));
    EXPECT_EQ(f.item("gemini"), QStringLiteral("g"));

    f.cloud.respond("DELETE", "v1/provider-keys/u1/gemini",
                    R"({"ok":true,"userId":"u1","provider":"gemini","hasOverride":false})");
    // Once the cloud accepts the DELETE, the local item is removed. The DELETE carries no body.
    await(f.sync().clear("gemini", f.context(), {}));
    EXPECT_FALSE(f.item("gemini"));
    EXPECT_EQ(f.cloud.lastRequest().method, QByteArray("DELETE"));
    EXPECT_TRUE(f.cloud.lastRequest().body.isEmpty());
}

TEST(ProviderKeySyncCloud, TestValueAsksTheCloudWithoutAToken)
{
    TestCloudServer cloud;
    cloud.respond("GET", "v1/provider-keys/u1/reveal", R"({"providers":[{"provider":"exa","key":"e"}]})");
    CloudDashboardContext context;
    context.baseURL = cloud.baseUrl();
    context.userID = QStringLiteral("u1");
    context.accessToken = QStringLiteral("never-sent");
    // testValue sends no authorization header even though the context has a token.
    const ProviderKeySync sync = ProviderKeySync::testValue();
    await(sync.pull(context, {}));
    EXPECT_FALSE(cloud.lastRequest().hasHeader("authorization"));
    // z-ai was not in the answer, yet hasLocalKey reports it, so testValue answers true without
    // this pull having stored it.
    EXPECT_TRUE(sync.hasLocalKey("z-ai"));
    EXPECT_TRUE(sync.hasLocalKey("exa"));
}

} // namespace provider_key_sync_cloud_tests
