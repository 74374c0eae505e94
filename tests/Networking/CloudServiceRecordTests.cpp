// The facade's record: the live value reaches nothing until an operation runs, and the test value
// fails by name until a test replaces what it uses.

#include "CloudServiceTestSupport.h"
#include "StreamRecorder.h"

namespace cloud_service_record_tests {

using namespace cloud_service_test;
using cloud_test::await;
using cloud_test::failure;

TEST(CloudServiceRecord, BuildingTheLiveValueReadsNothingAndTheDefaultContextIgnoresTheStoredSignIn)
{
    Harness h;
    h.store().save(h.storedSet(QStringLiteral("stored"), QStringLiteral("t")));
    int loads = 0;
    const KeychainClient inner = h.keychain;
    // Wraps the keychain's loadData to count reads, while still returning what the original
    // returns.
    h.keychain.loadData = [&loads, inner](const QString& service, const QString& account) {
        ++loads;
        return inner.loadData(service, account);
    };
    // The tier of the default context comes from this variable.
    h.environment[QStringLiteral("QUELT_USER_TIER")] = QStringLiteral("ultra");

    const CloudServiceClient client = h.client();
    // Building the client touches neither the keychain nor the network.
    EXPECT_EQ(loads, 0);
    const CloudDashboardContext context = client.makeDefaultContext();
    // The default context uses the fixed local user and no token, even though a sign-in is stored.
    EXPECT_EQ(context.userID, QStringLiteral("local-user"));
    EXPECT_FALSE(context.accessToken);
    EXPECT_EQ(context.tier, BillingTier::ultra);
    EXPECT_EQ(loads, 0);
    EXPECT_TRUE(h.cloud.requests().isEmpty());

    // An empty base URL makes makeDefaultContext throw a CloudAPIError whose description names an
    // empty path.
    h.environment[QStringLiteral("QUELT_CLOUD_BASE_URL")] = QString();
    try {
        client.makeDefaultContext();
        ADD_FAILURE() << "no failure";
    } catch (const CloudAPIError& error) {
        EXPECT_EQ(error.description(), QStringLiteral("Invalid cloud API URL for path ."));
    }
}

TEST(CloudServiceRecord, TheTestValueFailsByNameUntilReplaced)
{
    // test() gives a client whose members fail by name until a test assigns them.
    CloudServiceClient client = CloudServiceClient::test();
    const CloudDashboardContext context = client.makeDefaultContext();
    EXPECT_EQ(context.userID, QStringLiteral("local-user"));
    // signOut and the default context work without any replacement.
    EXPECT_NO_THROW(client.signOut());

    try {
        awaitTask(client.relayRegister(context, QStringLiteral("s"), std::nullopt, std::nullopt, CancellationToken()));
        ADD_FAILURE() << "no failure";
    } catch (const DescribedError& error) {
        EXPECT_EQ(error.description(), QStringLiteral("CloudServiceClient.relayRegister is not configured in this test."));
    }
    // Unlike relayRegister, an unreplaced preview stream ends at once with no events and no
    // failure.
    StreamRecorder<PreviewDeployEvent> events(client.streamPreviewDeploy(context, QStringLiteral("r"), CancellationToken()));
    EXPECT_TRUE(events.waitForEnd());
    EXPECT_FALSE(events.failed());

    // Members are assignable callables, so a test replaces only what it uses.
    client.relayRegister = [](CloudDashboardContext, QString id, std::optional<QString>, std::optional<QString>,
                              CancellationToken) -> QCoro::Task<RelayRegisterResult> {
        RelayRegisterResult result;
        result.sessionId = id;
        co_return result;
    };
    EXPECT_EQ(awaitTask(client.relayRegister(context, QStringLiteral("s"), std::nullopt, std::nullopt,
                                             CancellationToken()))
                  .sessionId,
              QStringLiteral("s"));
}

TEST(CloudServiceRecord, ErrorsOfTheFacadeDescribeThemselves)
{
    using E = CloudServiceClientError;
    // An empty run id leaves two spaces in the sentence.
    EXPECT_EQ(E::previewDeployTimedOut(QString()).description(),
              QStringLiteral("Preview deploy  did not reach a terminal state in time."));
    // These errors compare equal by kind and run id.
    EXPECT_EQ(E::previewDeployTimedOut(QStringLiteral("r1")), E::previewDeployTimedOut(QStringLiteral("r1")));
    EXPECT_FALSE(E::previewDeployTimedOut(QStringLiteral("r1")) == E::previewDeployTimedOut(QStringLiteral("r2")));
    // what() gives the same text as the description.
    const DescribedError& described = E::noServersAvailable(E::ServerNeededFor::catalogEntry);
    EXPECT_STREQ(described.what(), "Create at least one server before adding a catalog entry.");
}

} // namespace cloud_service_record_tests
