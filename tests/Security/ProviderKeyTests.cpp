/*
 * Tests the provider-key store and the sync layer on top of it by running both through a scripted
 * in-memory keychain. ScriptedKeychain wraps an InMemoryKeychain client in three lambdas. Each
 * lambda throws KeychainClientError for accounts listed in one of its failure sets, and the delete
 * lambda also logs every account it is asked to delete, in order. The put and item helpers go
 * straight to the memory keychain under the store's service name, so tests can seed or inspect raw
 * bytes without hitting the scripted failures. The tests check the UTF-8 byte layout, which
 * providers each bulk call touches, where a failing call stops, and which calls throw and which
 * swallow errors.
 */
#include "Security/InMemoryKeychain.h"
#include "Security/KeychainClientError.h"
#include "Security/ProviderKeySync.h"

#include <gtest/gtest.h>

#include <set>

namespace provider_key_tests {

namespace {

// The store's own service name, so put and item touch the very items the store reads and writes.
const QString service = ProviderKeyLocalStore::serviceName;

// An in-memory keychain whose calls fail for chosen accounts, recording the order of deletes.
struct ScriptedKeychain {
    std::shared_ptr<InMemoryKeychain> memory = InMemoryKeychain::create();
    // Accounts whose load, save or delete throws. They are matched by exact account string through
    // std::set::count.
    std::set<QString> failingLoads;
    std::set<QString> failingSaves;
    std::set<QString> failingDeletes;
    // Every account passed to delete, in call order. It includes deletes that then throw.
    QStringList deletes;

    // Builds a new client on each call. The lambdas capture this, so the ScriptedKeychain must
    // outlive any store made from the client. Failure sets changed after the store is built still
    // take effect, which several tests rely on.
    KeychainClient client()
    {
        // Captured by value in each lambda, so the wrappers keep forwarding to the memory keychain
        // after this local ends.
        const KeychainClient inner = memory->asClient();
        return KeychainClient{
            [this, inner](const QString& s, const QString& a) {
                if (failingLoads.count(a))
                    throw KeychainClientError(-25291);
                return inner.loadData(s, a);
            },
            [this, inner](const QByteArray& v, const QString& s, const QString& a) {
                if (failingSaves.count(a))
                    throw KeychainClientError(-25291);
                inner.saveData(v, s, a);
            },
            [this, inner](const QString& s, const QString& a) {
                // Logged before the failure check, so a delete that throws still shows up as
                // attempted.
                deletes << a;
                if (failingDeletes.count(a))
                    throw KeychainClientError(-25291);
                inner.deleteData(s, a);
            },
        };
    }

    // Uses the unscripted client, so seeding is never blocked by the failure sets.
    void put(const QString& provider, const QByteArray& bytes) { memory->asClient().saveData(bytes, service, provider); }
    std::optional<QByteArray> item(const QString& provider) { return memory->asClient().loadData(service, provider); }
};

} // namespace

TEST(ProviderKeyLocalStore, StoresEachKeyAsItsUtf8BytesUnderTheProviderId)
{
    ScriptedKeychain keychain;
    const ProviderKeyLocalStore store{keychain.client()};

    // Leading and trailing spaces and Cyrillic letters must come back byte for byte as their UTF-8
    // encoding.
    store.save("z-ai", QStringLiteral(" ключ-1 "));
    EXPECT_EQ(keychain.item("z-ai"), QStringLiteral(" ключ-1 ").toUtf8()) << "no trimming, no terminator";
    EXPECT_EQ(store.load("z-ai"), QStringLiteral(" ключ-1 "));

    // An empty key is stored as an item of zero bytes, which differs from std::nullopt (no item at
    // all).
    store.save("exa", "");
    EXPECT_EQ(keychain.item("exa"), QByteArray("")) << "an empty key is written, not deleted";
    EXPECT_EQ(store.load("exa"), QString(""));

    store.clear("exa");
    // A second clear of an already absent item must not throw.
    EXPECT_NO_THROW(store.clear("exa"));
    EXPECT_EQ(store.load("exa"), std::nullopt);

    // load lets keychain errors propagate. hasLocalKey and loadAll, tested below, turn them into
    // "no key" instead.
    keychain.failingLoads.insert("gemini");
    EXPECT_THROW(store.load("gemini"), KeychainClientError);
}

TEST(ProviderKeyLocalStore, BytesThatAreNotUtf8CountAsNoKey)
{
    ScriptedKeychain keychain;
    // Six bytes that do not form valid UTF-8, per the test's name. The store must report them as
    // absent.
    keychain.put("gemini", QByteArray("\xff\xfe key", 6));
    keychain.put("z-ai", "zai");
    const ProviderKeySync sync{ProviderKeyLocalStore{keychain.client()}};

    EXPECT_EQ(sync.store.load("gemini"), std::nullopt);
    EXPECT_FALSE(sync.hasLocalKey("gemini"));
    const auto keys = sync.loadAllLocal();
    EXPECT_EQ(keys.gemini, std::nullopt);
    EXPECT_EQ(keys.zAi, QStringLiteral("zai"));
}

TEST(ProviderKeyLocalStore, LoadAllFillsTheFourEngineKeysAndDropsFailedReads)
{
    ScriptedKeychain keychain;
    keychain.put("exa", "e");
    keychain.put("context7", "");
    keychain.put("gemini", "g");
    keychain.put("z-ai", "z");
    keychain.put("openai", "o");
    keychain.failingLoads.insert("gemini");
    const ProviderKeyLocalStore store{keychain.client()};

    // The fields follow the seeded values: exa "e", context7 "" (kept as an empty string), gemini
    // std::nullopt because its load throws and loadAll drops it, and z-ai "z". The stored openai
    // key has no field here.
    const SidecarInstructionsConfig::ProviderKeys expected{QStringLiteral("e"), QString(""), std::nullopt, QStringLiteral("z")};
    EXPECT_TRUE(store.loadAll() == expected);
}

TEST(ProviderKeyLocalStore, ReplaceAllWritesNonEmptyKeysAndDeletesTheRest)
{
    ScriptedKeychain keychain;
    for (const QString& provider : ProviderKeyLocalStore::knownProviders())
        keychain.put(provider, "old");
    keychain.put("openai", "old");
    const ProviderKeyLocalStore store{keychain.client()};

    // Only z-ai gets a non-empty value and is written. gemini's empty value and the known
    // providers missing from the map are deleted. "other" is not a known provider, so nothing is
    // written for it.
    store.replaceAll({{"z-ai", "new"}, {"gemini", ""}, {"other", "ignored"}});
    EXPECT_EQ(keychain.item("z-ai"), QByteArray("new"));
    EXPECT_EQ(keychain.item("gemini"), std::nullopt);
    EXPECT_EQ(keychain.item("exa"), std::nullopt);
    EXPECT_EQ(keychain.item("context7"), std::nullopt);
    EXPECT_EQ(keychain.item("other"), std::nullopt);
    EXPECT_EQ(keychain.item("openai"), QByteArray("old")) << "only the known four";

    // An empty map deletes all four known keys. The one item left is openai.
    store.replaceAll({});
    EXPECT_EQ(keychain.memory->count(), 1);
}

TEST(ProviderKeyLocalStore, ReplaceAllAndClearAllStopAtTheFirstFailure)
{
    ScriptedKeychain keychain;
    keychain.put("exa", "old-exa");
    keychain.put("context7", "old-c7");
    keychain.failingSaves.insert("gemini");
    const ProviderKeyLocalStore store{keychain.client()};

    // The gemini save throws after z-ai has been written. exa keeps its old value, and so does
    // context7 (checked at 139), so nothing after the failure is touched.
    EXPECT_THROW(store.replaceAll({{"z-ai", "z"}, {"gemini", "g"}, {"exa", "e"}}), KeychainClientError);
    EXPECT_EQ(keychain.item("z-ai"), QByteArray("z"));
    EXPECT_EQ(keychain.item("exa"), QByteArray("old-exa")) << "providers after the failure are left alone";

    keychain.failingDeletes.insert("exa");
    keychain.deletes.clear();
    // Deletes run in the given order. exa's delete throws, so context7 is never attempted, as the
    // log and the surviving old-c7 show.
    EXPECT_THROW(store.clearAll({"z-ai", "exa", "context7"}), KeychainClientError);
    EXPECT_EQ(keychain.deletes, (QStringList{"z-ai", "exa"}));
    EXPECT_EQ(keychain.item("context7"), QByteArray("old-c7"));
}

TEST(ProviderKeySync, HasLocalKeyNeedsANonEmptyReadableKey)
{
    ScriptedKeychain keychain;
    // Seeds an empty item, a single space, and a readable value hidden behind a failing load.
    // context7 has no item at all.
    keychain.put("z-ai", "");
    keychain.put("exa", " ");
    keychain.put("gemini", "g");
    keychain.failingLoads.insert("gemini");
    const ProviderKeySync sync{ProviderKeyLocalStore{keychain.client()}};

    EXPECT_FALSE(sync.hasLocalKey("z-ai"));
    EXPECT_TRUE(sync.hasLocalKey("exa")) << "a key of spaces counts";
    EXPECT_FALSE(sync.hasLocalKey("gemini")) << "a failed read counts as no key";
    EXPECT_FALSE(sync.hasLocalKey("context7"));
    EXPECT_FALSE(sync.hasLocalKey("Z-AI")) << "provider ids are exact";
}

TEST(ProviderKeySync, SaveLocalAndClearLocalGoToTheKeychain)
{
    ScriptedKeychain keychain;
    const ProviderKeySync sync{ProviderKeyLocalStore{keychain.client()}};
    sync.saveLocal("context7", "c7");
    EXPECT_EQ(keychain.item("context7"), QByteArray("c7"));
    sync.clearLocal("context7");
    EXPECT_EQ(keychain.item("context7"), std::nullopt);

    keychain.failingSaves.insert("exa");
    // saveLocal passes keychain errors through rather than swallowing them.
    EXPECT_THROW(sync.saveLocal("exa", "e"), KeychainClientError);
}

TEST(ProviderKeySync, ClearLocalCacheRemovesEveryStoredKeyAndReportsAFailedDelete)
{
    ScriptedKeychain keychain;
    // storedProviders covers openai as well as the four engine keys, in the order the delete log
    // at 181 expects.
    for (const QString& provider : ProviderKeyLocalStore::storedProviders())
        keychain.put(provider, "k");
    keychain.put("custom", "k");
    const ProviderKeySync sync{ProviderKeyLocalStore{keychain.client()}};

    keychain.failingDeletes.insert("gemini");
    // A failing delete does not stop the sweep. All five deletes are attempted, and the failure
    // comes back as false rather than an exception.
    EXPECT_FALSE(sync.clearLocalCache());
    EXPECT_EQ(keychain.deletes, (QStringList{"z-ai", "gemini", "exa", "context7", "openai"}));
    EXPECT_EQ(keychain.item("gemini"), QByteArray("k"));
    for (const char* gone : {"z-ai", "exa", "context7", "openai"})
        EXPECT_EQ(keychain.item(gone), std::nullopt) << gone << " survived a failed delete of another key";
    EXPECT_EQ(keychain.item("custom"), QByteArray("k")) << "keys of unknown providers are not ours to clear";

    keychain.failingDeletes.clear();
    // With the failure removed, the leftover gemini item is deleted and the call reports true.
    EXPECT_TRUE(sync.clearLocalCache());
    EXPECT_EQ(keychain.item("gemini"), std::nullopt);
    EXPECT_TRUE(sync.clearLocalCache()) << "clearing absent keys succeeds";
}

TEST(ProviderKeySync, SyncErrorsDescribeThemselves)
{
    EXPECT_EQ(ProviderKeySync::SyncError::cloudNotReady().description(), QStringLiteral("Not signed in yet."));
    EXPECT_EQ(ProviderKeySync::SyncError::network("The request timed out.").description(), QStringLiteral("The request timed out."));
    // what() carries the same text as description().
    EXPECT_STREQ(ProviderKeySync::SyncError::cloudNotReady().what(), "Not signed in yet.");
    EXPECT_TRUE(ProviderKeySync::SyncError::network("a") == ProviderKeySync::SyncError::network("a"));
    EXPECT_FALSE(ProviderKeySync::SyncError::network("a") == ProviderKeySync::SyncError::network("b"));
    EXPECT_FALSE(ProviderKeySync::SyncError::network("") == ProviderKeySync::SyncError::cloudNotReady());
}

TEST(ProviderKeySync, TestValueHoldsOnlyAPlaceholderZaiKey)
{
    const ProviderKeySync sync = ProviderKeySync::testValue();
    EXPECT_TRUE(sync.hasLocalKey("z-ai"));
    // The preloaded z-ai key is 12 QString characters long.
    EXPECT_EQ(sync.store.load("z-ai")->size(), 12);
    EXPECT_FALSE(sync.hasLocalKey("exa"));
    EXPECT_FALSE(ProviderKeySync::testValue().store.load("z-ai") == std::nullopt) << "each test value has its own keychain";
}

} // namespace provider_key_tests
