#pragma once

#include "Async/AsyncStream.h"
#include "Async/CancellationToken.h"
#include "Async/DescribedError.h"
#include "Models/Cloud/CloudDashboard.h"
#include "Models/Cloud/CloudServiceResults.h"
#include "Models/OCMessage.h"
#include "Models/OCSession.h"
#include "Networking/CloudAPIClient.h"
#include "Networking/CloudServiceClientError.h"
#include "Networking/CloudServiceConfigurationFactory.h"
#include "Networking/EventStreamClient.h"
#include "Persistence/AuthSessionStore.h"
#include "Security/KeychainClient.h"

#include <qcoro/qcorotask.h>

#include <QDateTime>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QNetworkAccessManager;

// The cloud as the reducer sees it: thirty operations, each taking the cloud context first (where
// the cloud is, whose calls they are). The record holds no state: every operation builds its own
// cloud API client for its call. Operations acting for the user open it with the stored sign-in
// of the context's user, else the context's token, else a bootstrap session created and stored
// for the call (CloudServiceClient+Session.h). The one lasting state is the stored token set.
//
// Failures are thrown unchanged: CloudAPIError, CloudAPIClient::TransportError, KeychainClientError,
// json::DecodingError, CloudServiceClientError; nothing is retried or logged. Every asynchronous
// operation takes a trailing CancellationToken: when it fires, the requests in flight are aborted
// and CancellationError is thrown. Main thread only (the network manager lives there).
struct CloudServiceClient {
    using Context = CloudDashboardContext;
    using Snapshot = CloudDashboardSnapshot;

    // From the environment alone, never the stored sign-in. Throws CloudAPIError::invalidURL.
    std::function<Context()> makeDefaultContext;
    // The same with the stored sign-in read as CloudServiceConfigurationFactory::defaultContext reads
    // it (the environment's variables first); no request. Start-up takes it when the environment
    // gives no token, so a user who signed in stays signed in across launches.
    std::function<Context()> makeStoredContext;
    std::function<QCoro::Task<Snapshot>(Context, CancellationToken)> loadDashboard;
    // From the stored sign-in, else from QUELT_ACCESS_TOKEN; none when there is neither, or when the
    // cloud answers 401 (the stored item is then deleted).
    std::function<QCoro::Task<std::optional<CloudAuthBootstrapResult>>(CancellationToken)> restoreSession;

    // ---- sign-in and password ------------------------------------------------------------------
    std::function<QCoro::Task<CloudMagicLinkChallenge>(Context, QString email, std::optional<CloudPolicyConsent>,
                                                       CancellationToken)>
        requestMagicLink;
    std::function<QCoro::Task<CloudMagicLinkChallenge>(Context, QString email, std::optional<CloudPolicyConsent>,
                                                       CancellationToken)>
        resendMagicLink;
    // Stores the new session's token set, replacing any earlier sign-in, then loads profile and dashboard.
    std::function<QCoro::Task<CloudAuthBootstrapResult>(Context, QString magicLinkToken, CancellationToken)>
        completeMagicLink;
    std::function<QCoro::Task<CloudAuthBootstrapResult>(Context, QString email, QString password, CancellationToken)>
        signInWithPassword;
    // An absent current password leaves it out of the request; an empty one is sent.
    std::function<QCoro::Task<CloudPasswordState>(Context, QString password, std::optional<QString> currentPassword,
                                                  CancellationToken)>
        setPassword;
    std::function<QCoro::Task<CloudPasswordState>(Context, QString currentPassword, CancellationToken)> removePassword;
    // Deletes the stored sign-in; nothing stored is success. Throws KeychainClientError.
    std::function<void()> signOut;
    // Starts a magic link and then always fails: interactive confirmation is required (409).
    std::function<QCoro::Task<CloudAuthBootstrapResult>(Context, QString email, CancellationToken)> signInWithMagicLink;

    // ---- servers, deploys, previews ------------------------------------------------------------
    std::function<QCoro::Task<Snapshot>(Context, CancellationToken)> createDemoServer;
    // An answer of "deleted": false fails with CloudServiceClientError::notDeleted.
    std::function<QCoro::Task<Snapshot>(Context, QString serverId, CancellationToken)> deleteServer;
    std::function<QCoro::Task<Snapshot>(Context, CancellationToken)> runDemoDeploy;
    std::function<QCoro::Task<PreviewDeployRun>(Context, PreviewDeployRequest, CancellationToken)> startPreviewDeploy;
    std::function<QCoro::Task<PreviewDeployRun>(Context, QString runId, CancellationToken)> previewDeployRun;
    // Returns at once, the request already under way. One event per data line; a line that is not a
    // preview event ends the stream with its json::DecodingError; the reader's failure
    // (EventStreamError, or CloudAPIError::invalidURL for a run id that names no path segment) ends
    // it too. The context's own token is sent; nothing is read from the keychain. No time limit:
    // the stream lasts until the cloud ends it, or until the consumer stops or `token` fires, which
    // aborts the request.
    std::function<AsyncStream<PreviewDeployEvent>(Context, QString runId, CancellationToken)> streamPreviewDeploy;

    // ---- catalog and inference ---------------------------------------------------------------------
    std::function<QCoro::Task<Snapshot>(Context, CancellationToken)> createDemoCatalogEntry;
    // An answer of "deleted": false fails with CloudServiceClientError::notDeleted.
    std::function<QCoro::Task<Snapshot>(Context, QString entryId, CancellationToken)> deleteCatalogEntry;
    std::function<QCoro::Task<CatalogStatusPanel>(Context, QString entryId, CancellationToken)> loadCatalogStatus;
    // The answer's "deleted" flag is kept in the result as it came.
    std::function<QCoro::Task<CloudCatalogActionResult>(Context, QString entryId, CatalogActionKind, CancellationToken)>
        runCatalogAction;
    std::function<QCoro::Task<InferenceResponse>(Context, QString prompt, CancellationToken)> sendChatPrompt;

    // ---- sync, relay, share links --------------------------------------------------------------
    // The sessions first, then each non-empty message list, one request at a time; the first
    // failure ends it and nothing after it is sent.
    std::function<QCoro::Task<>(Context, std::vector<OCSession>, std::map<QString, std::vector<OCMessage>>,
                                CancellationToken)>
        syncToCloud;
    std::function<QCoro::Task<std::vector<OCSession>>(Context, std::optional<double> since, CancellationToken)>
        pullSyncedSessions;
    std::function<QCoro::Task<SyncMessagesResponse>(Context, QString sessionId, qint64 cursor, CancellationToken)>
        pullSyncedMessages;
    std::function<QCoro::Task<std::vector<DiscoveredMac>>(Context, CancellationToken)> discoverMacs;
    std::function<QCoro::Task<RelayRegisterResult>(Context, QString sessionId, std::optional<QString> sessionTitle,
                                                   std::optional<QString> projectName, CancellationToken)>
        relayRegister;
    // Presents this desktop as a new device each time.
    std::function<QCoro::Task<RelayAttachResult>(Context, QString sessionId, CancellationToken)> connectRelay;
    std::function<QCoro::Task<SessionShare>(Context, QString sessionId, CancellationToken)> shareSession;
    std::function<QCoro::Task<ShareJoinResult>(Context, QString shareToken, CancellationToken)> joinShare;

    // What the live operations use, handed in rather than reached for, so tests run them against
    // the test cloud and the in-memory keychain.
    struct Dependencies {
        KeychainClient keychain;
        QNetworkAccessManager* network = nullptr; // null: the process-wide shared manager
        std::function<QDateTime()> now;
        std::function<CloudServiceConfigurationFactory::ProcessInfo()> processInfo;
        EventStreamClient eventStream;

        // The live keychain, the shared network manager, the wall clock, the process environment
        // and the live event-stream reader.
        static Dependencies live();

        // The store of the signed-in cloud session, over this keychain.
        AuthSessionStore tokenStore() const;
        // A cloud API client through this network manager.
        CloudAPIClient client(const QUrl& baseURL, std::optional<QString> accessToken = std::nullopt) const;
    };

    static CloudServiceClient live(Dependencies dependencies);
    static CloudServiceClient live() { return live(Dependencies::live()); }

    // A local context from makeDefaultContext; signOut does nothing; the preview stream ends at once;
    // every other operation fails with UnconfiguredCloudOperation. Tests replace what they use.
    static CloudServiceClient test();
};

// What the test value's operations fail with.
class UnconfiguredCloudOperation : public DescribedError {
public:
    explicit UnconfiguredCloudOperation(QString operation) : m_operation(std::move(operation)) {}
    QString description() const override
    {
        return QStringLiteral("CloudServiceClient.") + m_operation + QStringLiteral(" is not configured in this test.");
    }

private:
    QString m_operation;
};

// The host domain under which demonstration deploys and catalog entries get their public URLs.
inline constexpr char kPreviewDeploymentDomain[] = "apps.dorvane.is";
