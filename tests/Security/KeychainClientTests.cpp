/*
 * Checks InMemoryKeychain and the error and status helpers of KeychainClient. create returns a
 * shared InMemoryKeychain whose asClient hands out KeychainClient values with loadData, saveData
 * and deleteData members that work on that keychain's items, and count reports how many items it
 * holds. The error tests pin the description text for statuses with and without a platform
 * message, and which load statuses count as no item.
 */
#include "Security/InMemoryKeychain.h"
#include "Security/KeychainClientError.h"

#include <gtest/gtest.h>

namespace keychain_client_tests {

TEST(InMemoryKeychain, ReadsWritesReplacesAndDeletesItems)
{
    auto keychain = InMemoryKeychain::create();
    const KeychainClient client = keychain->asClient();

    EXPECT_EQ(client.loadData("svc", "acct"), std::nullopt);

    // Saving the same service and account twice replaces the value, so count stays 1.
    client.saveData("first", "svc", "acct");
    client.saveData("second", "svc", "acct");
    EXPECT_EQ(client.loadData("svc", "acct"), QByteArray("second"));
    EXPECT_EQ(keychain->count(), 1);

    // Empty bytes are a stored item, distinct from nullopt.
    client.saveData("", "svc", "empty");
    EXPECT_EQ(client.loadData("svc", "empty"), QByteArray("")) << "an empty item is an item";

    client.deleteData("svc", "acct");
    // Deleting an absent item does not throw.
    EXPECT_NO_THROW(client.deleteData("svc", "acct"));
    EXPECT_EQ(client.loadData("svc", "acct"), std::nullopt);
}

TEST(InMemoryKeychain, ItemsAreKeyedByServiceAndAccountJoinedWithDoubleColon)
{
    auto keychain = InMemoryKeychain::create();
    const KeychainClient client = keychain->asClient();
    // Items are keyed by service + "::" + account: "a::b" with "c" and "a" with "b::c" both give
    // "a::b::c". The second save overwrites the first, leaving one item.
    client.saveData("one", "a::b", "c");
    client.saveData("two", "a", "b::c");
    EXPECT_EQ(client.loadData("a::b", "c"), QByteArray("two"));
    EXPECT_EQ(keychain->count(), 1);
}

TEST(InMemoryKeychain, ClientsKeepTheItemsAliveAndShareThem)
{
    KeychainClient first;
    KeychainClient second;
    {
        // The keychain's own pointer goes out of scope here; the two clients still share its items
        // afterwards, so each holds a share of its lifetime.
        auto keychain = InMemoryKeychain::create();
        first = keychain->asClient();
        second = keychain->asClient();
    }
    first.saveData("value", "svc", "acct");
    EXPECT_EQ(second.loadData("svc", "acct"), QByteArray("value"));
}

TEST(KeychainClientError, DescribesTheStatusWithOrWithoutAPlatformMessage)
{
    // Statuses with a platform message show it followed by the status in parentheses; the others
    // fall back to "failed with status N.", and what() carries the same text.
    EXPECT_EQ(KeychainClientError(-25300).description(),
              QStringLiteral("Keychain operation failed: The specified item could not be found in the keychain. (-25300)."));
    EXPECT_EQ(KeychainClientError(-25291).description(),
              QStringLiteral("Keychain operation failed: No keychain is available. You may need to restart your computer. (-25291)."));
    EXPECT_EQ(KeychainClientError(-99999).description(), QStringLiteral("Keychain operation failed with status -99999."));
    EXPECT_EQ(KeychainClientError(12345).description(), QStringLiteral("Keychain operation failed with status 12345."));
    EXPECT_STREQ(KeychainClientError(12345).what(), "Keychain operation failed with status 12345.");

    // operationFailed builds the same error as the constructor, and equality follows the status.
    EXPECT_EQ(KeychainClientError::operationFailed(-25293), KeychainClientError(-25293));
    EXPECT_FALSE(KeychainClientError(-25293) == KeychainClientError(-25300));
}

TEST(KeychainClient, OnlyTheFourUnavailableStatusesReadAsNoItem)
{
    // Exactly these four statuses make a load read as no item; 0 and the other statuses listed
    // below do not.
    for (qint32 status : {-25300, -25308, -25293, -34018})
        EXPECT_TRUE(KeychainClient::isUnavailableLoadStatus(status)) << status;
    for (qint32 status : {0, -25291, -25299, -128, 1, -34019})
        EXPECT_FALSE(KeychainClient::isUnavailableLoadStatus(status)) << status;
}

} // namespace keychain_client_tests
