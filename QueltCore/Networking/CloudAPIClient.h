#pragma once

#include "Async/DescribedError.h"
#include "Models/Cloud/BillingModels.h"
#include "Models/Cloud/CabinetModels.h"
#include "Models/Cloud/CatalogActionModels.h"
#include "Models/Cloud/CatalogModels.h"
#include "Models/Cloud/CloudAuthModels.h"
#include "Models/Cloud/CloudEndpointTypes+CodeWorkspaces.h"
#include "Models/Cloud/CloudEndpointTypes+ProviderKeys.h"
#include "Models/Cloud/CloudEndpointTypes+Relay.h"
#include "Models/Cloud/CloudEndpointTypes+Sync.h"
#include "Models/Cloud/DeployModels.h"
#include "Models/Cloud/InferenceModels.h"
#include "Models/Cloud/PreviewDeployModels.h"
#include "Models/Cloud/RemoteControlModels.h"
#include "Networking/CloudAPIError.h"
#include "Async/CancellationToken.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <vector>

class QNetworkAccessManager;

// The one client of the cloud's REST interface. A caller makes a value from the cloud's base URL
// and, when signed in, an access token, and awaits one or a few operations on it.
//
// Every operation is a single request: the path is joined to the base URL's own path with one "/",
// ids from outside become exactly one percent-encoded path segment each ("", "." and ".." are
// refused with CloudAPIError::invalidURL), the bearer token is sent when present (an empty token
// as "Bearer "), a JSON body comes with "Content-Type: application/json", and a status outside
// 200 to 299 fails with CloudAPIError::httpStatus. Transport failures (no connection, the
// 60-second idle time-out, a body that broke off) fail with CloudAPIClient::TransportError; a
// successful answer that does not match its record fails with json::DecodingError. A token with a
// line break or another control character fails with InvalidCredentialError before anything is
// sent. The base URL must be https, or http on a loopback host; any other fails with invalidURL
// before anything is sent. Nothing is retried or cached: a POST, PUT or DELETE leaves at most once,
// even when its connection closes before the answer (it fails as a transport error instead).
// Redirects are followed only within the same origin, so no token travels to another host.
//
// The client is immutable and cheap to copy. Operations copy it into their own coroutine frame, so
// a client made for one call may be dropped as soon as the call has started, and several calls may
// run at once on one client. Each takes a trailing cancellation token: when it fires the request
// is aborted and CancellationError is thrown. Main thread only (the network manager lives there).
class CloudAPIClient {
public:
    struct QueryItem {
        QString name;
        QString value;
    };

    // No HTTP answer arrived: the connection failed or was cut, or it stayed idle past the time-out.
    class TransportError : public DescribedError {
    public:
        TransportError(QNetworkReply::NetworkError code, QString message);
        QNetworkReply::NetworkError code() const { return m_code; }
        bool isTimeout() const { return m_code == QNetworkReply::TimeoutError; }
        // The transport's own text, e.g. "Connection refused" or "The request timed out.".
        QString description() const override { return m_message; }
        const char* what() const noexcept override { return m_what.constData(); }

    private:
        QNetworkReply::NetworkError m_code;
        QString m_message;
        QByteArray m_what;
    };

    // The access or relay token holds a line break or another control character: sent as a header
    // value it would end the header and add lines of its own, so no request is made.
    class InvalidCredentialError : public DescribedError {
    public:
        QString description() const
        {
            return QStringLiteral("The cloud token cannot be sent: it contains line breaks or control characters.");
        }
        const char* what() const noexcept override
        {
            return "The cloud token cannot be sent: it contains line breaks or control characters.";
        }
    };

    static constexpr int defaultIdleTimeoutMs = 60'000;

    // `session` is the network manager to send through; null means the process-wide shared one.
    explicit CloudAPIClient(QUrl baseURL, std::optional<QString> accessToken = std::nullopt,
                            QNetworkAccessManager* session = nullptr);

    const QUrl& baseURL() const { return m_baseURL; }
    const std::optional<QString>& accessToken() const { return m_accessToken; }

    // A copy whose requests give up after `ms` without any bytes moving (tests use short ones).
    CloudAPIClient withIdleTimeout(int ms) const;

    QCoro::Task<CloudHealthResponse> health(CancellationToken token) const;

    // ---- sign-in and account ------------------------------------------------------------------
    QCoro::Task<CloudAuthSession> createSession(QString userId, CloudAuthProvider provider,
                                                CancellationToken token) const;
    QCoro::Task<CloudMagicLinkChallenge> startMagicLink(QString email, std::optional<QUrl> redirectURI,
                                                        std::optional<CloudPolicyConsent> consent,
                                                        CancellationToken token) const;
    QCoro::Task<CloudMagicLinkChallenge> resendMagicLink(QString email, std::optional<QUrl> redirectURI,
                                                         std::optional<CloudPolicyConsent> consent,
                                                         CancellationToken token) const;
    QCoro::Task<CloudAuthSession> completeMagicLink(QString magicLinkToken, CancellationToken token) const;
    QCoro::Task<CloudAuthSession> signInWithPassword(QString email, QString password,
                                                     CancellationToken token) const;
    QCoro::Task<CloudPasswordState> setPassword(QString password, std::optional<QString> currentPassword,
                                                CancellationToken token) const;
    QCoro::Task<CloudPasswordState> removePassword(QString currentPassword, CancellationToken token) const;
    QCoro::Task<CloudAuthSession> me(CancellationToken token) const;
    QCoro::Task<CloudAuthProfile> profile(CancellationToken token) const;
    // The data archive (a zip), byte for byte as the cloud sent it. When the answer declares no
    // length (chunked), the archive must end with its end record, or the export broke off.
    QCoro::Task<QByteArray> exportMyData(CancellationToken token) const;
    QCoro::Task<CloudAccountDeletionResponse> deleteMe(CancellationToken token) const;

    // ---- dashboard ----------------------------------------------------------------------------
    QCoro::Task<std::vector<PlanDefinition>> plans(CancellationToken token) const;
    QCoro::Task<UsageEnvelope> usage(QString userId, std::optional<BillingTier> tier,
                                     std::optional<qint64> monthlyBudgetTokens, CancellationToken token) const;
    QCoro::Task<Subscription> subscription(QString userId, CancellationToken token) const;
    QCoro::Task<CatalogEnvelope> catalog(QString userId, CancellationToken token) const;
    QCoro::Task<CabinetSnapshot> cabinet(QString userId, CancellationToken token) const;
    QCoro::Task<std::vector<DeploymentTarget>> servers(CancellationToken token) const;

    // ---- relay and share links ----------------------------------------------------------------
    QCoro::Task<RelayRegisterResult> relayRegister(QString sessionId, std::optional<QString> sessionTitle,
                                                   QString deviceName, std::optional<QString> projectName,
                                                   CancellationToken token) const;
    QCoro::Task<RelayDiscoverResponse> relayDiscover(CancellationToken token) const;
    QCoro::Task<RelayAttachResult> relayConnect(QString sessionId, QString deviceId,
                                                CancellationToken token) const;
    QCoro::Task<RelayOpenResult> relayOpen(QString sessionId, CancellationToken token) const;
    QCoro::Task<RelayAttachResult> relayAttach(QString code, QString deviceId, CancellationToken token) const;
    // The three data calls carry the relay token ("X-Relay-Token") and never the bearer token.
    QCoro::Task<RelayPushResult> relayPush(QString relayToken, QString dir, QString body,
                                           CancellationToken token) const;
    QCoro::Task<RelayPullResult> relayPull(QString relayToken, qint64 cursor, CancellationToken token) const;
    QCoro::Task<RelayStatusResult> relayStatus(QString relayToken, CancellationToken token) const;
    QCoro::Task<SessionShare> createSessionShare(QString sessionId, QString role, CancellationToken token) const;
    QCoro::Task<ShareJoinResult> joinShare(QString shareToken, CancellationToken token) const;
    QCoro::Task<GenericOKResponse> revokeShareMember(QString sessionId, QString memberId,
                                                     CancellationToken token) const;

    // ---- provider keys and spend --------------------------------------------------------------
    QCoro::Task<ProviderKeyStateResponse> providerKeyState(QString userId, CancellationToken token) const;
    QCoro::Task<ProviderKeyRevealResponse> revealProviderKeys(QString userId, CancellationToken token) const;
    QCoro::Task<ProviderKeyMutationResult> setProviderKey(QString userId, QString provider, QString key,
                                                          CancellationToken token) const;
    QCoro::Task<ProviderKeyMutationResult> clearProviderKey(QString userId, QString provider,
                                                            CancellationToken token) const;
    QCoro::Task<ProviderSpendResponse> providerSpend(QString userId, CancellationToken token) const;

    // ---- deploys, catalog operations, inference -----------------------------------------------
    QCoro::Task<DeploymentTarget> createServer(DeploymentTarget server, CancellationToken token) const;
    // The cloud's "deleted" flag; false is an answer, not an error.
    QCoro::Task<bool> deleteServer(QString id, CancellationToken token) const;
    QCoro::Task<DeployRunResponse> triggerDeployRun(DeployRunRequest run, CancellationToken token) const;
    QCoro::Task<PreviewDeployRun> startPreviewDeploy(PreviewDeployRequest preview, CancellationToken token) const;
    QCoro::Task<PreviewDeployRun> previewDeployRun(QString id, CancellationToken token) const;
    // The GET of a preview run's event stream ("v1/deploy/previews/<id>/events"), for the event-stream
    // reader: Accept and bearer headers as every request has them, no time limit. Throws
    // CloudAPIError::invalidURL or InvalidCredentialError as a request would.
    QNetworkRequest previewDeployEventsRequest(QString id) const;
    QCoro::Task<CatalogEntry> createCatalogEntry(QString userId, CatalogEntry entry, CancellationToken token) const;
    QCoro::Task<CatalogStatusPanel> catalogStatus(QString userId, QString entryId, CancellationToken token) const;
    QCoro::Task<CatalogActionResult> runCatalogAction(QString userId, QString entryId, CatalogActionKind action,
                                                      CancellationToken token) const;
    QCoro::Task<bool> deleteCatalogEntry(QString userId, QString entryId, CancellationToken token) const;
    QCoro::Task<InferenceResponse> inference(InferenceRequest prompt, CancellationToken token) const;

    // ---- session sync -------------------------------------------------------------------------
    QCoro::Task<SyncCountResponse> pushSessions(std::vector<OCSession> sessions, CancellationToken token) const;
    // `since` is sent as its integer part; a value that is not finite or outside 64 bits sends none.
    QCoro::Task<SyncSessionsResponse> pullSessions(std::optional<double> since, CancellationToken token) const;
    QCoro::Task<SyncMessagesCountResponse> pushMessages(QString sessionId, std::vector<OCMessage> messages,
                                                        CancellationToken token) const;
    QCoro::Task<SyncMessagesResponse> pullMessages(QString sessionId, qint64 cursor, qint64 limit,
                                                   CancellationToken token) const;

    // ---- code workspaces ----------------------------------------------------------------------
    QCoro::Task<std::vector<CloudCodeWorkspace>> codeWorkspaces(CancellationToken token) const;
    QCoro::Task<CloudCodeWorkspace> createCodeWorkspace(QString name, CloudCodeWorkspaceType type,
                                                        std::optional<QString> gitRepoURL,
                                                        CancellationToken token) const;
    QCoro::Task<CloudCodeWorkspace> updateCodeWorkspace(QString id, std::optional<QString> name,
                                                        std::optional<QString> gitRepoURL,
                                                        CancellationToken token) const;
    QCoro::Task<bool> deleteCodeWorkspace(QString id, CancellationToken token) const;
    // Sends the zip archive's bytes unchanged.
    QCoro::Task<CloudCodeWorkspace> uploadCodeWorkspaceZip(QString id, QByteArray data,
                                                           CancellationToken token) const;

private:
    // A request path built from fixed literal pieces and ids, kept both as written (the text that
    // invalidURL reports) and encoded (each id one percent-encoded segment, so "../me" or "a/b"
    // can never reach another endpoint).
    class Path {
    public:
        explicit Path(const char* literal) { append(literal); }
        Path& append(const char* literal);
        Path& id(const QString& id);
        const QString& text() const { return m_text; }
        const QString& encoded() const { return m_encoded; }
        bool isValid() const { return m_valid; }

    private:
        QString m_text;
        QString m_encoded;
        bool m_valid = true;
    };

    struct RawResponse {
        QByteArray data;
        int status = 0;
        bool lengthConfirmed = false; // see HttpResponse::lengthConfirmed
    };

    // Accept, then either the bearer token (when the client has one) or the relay token.
    struct Credentials {
        QByteArray accept;
        bool bearer = true;
        std::optional<QString> relayToken;
    };

    // The pipeline. These are static coroutines taking the client by value, never members running
    // on `this`: a temporary client must not dangle while its request is in flight.
    static QCoro::Task<RawResponse> rawRequest(CloudAPIClient self, Path path, QByteArray method,
                                               QList<QueryItem> query, QByteArray accept,
                                               std::optional<QJsonValue> body, CancellationToken token);
    static QCoro::Task<RawResponse> rawDataRequest(CloudAPIClient self, Path path, QByteArray method,
                                                   QList<QueryItem> query, QByteArray accept,
                                                   QByteArray contentType, QByteArray body,
                                                   CancellationToken token);
    // Defined in CloudAPIClient+Pipeline.h, which only the operation sources include.
    template <class T>
    static QCoro::Task<T> request(CloudAPIClient self, Path path, QByteArray method, QList<QueryItem> query,
                                  CancellationToken token);
    template <class T>
    static QCoro::Task<T> relayRequest(CloudAPIClient self, Path path, QByteArray method, QString relayToken,
                                       QList<QueryItem> query, std::optional<QJsonValue> body,
                                       CancellationToken token);
    // rawRequest with Accept "application/json", then the body decoded as T.
    template <class T>
    static QCoro::Task<T> decoded(CloudAPIClient self, Path path, QByteArray method, std::optional<QJsonValue> body,
                                  CancellationToken token);

    static QCoro::Task<RawResponse> send(CloudAPIClient self, Path path, QByteArray method, QList<QueryItem> query,
                                         Credentials credentials, std::optional<QByteArray> contentType,
                                         std::optional<QByteArray> body, CancellationToken token);

    QUrl m_baseURL;
    std::optional<QString> m_accessToken;
    QNetworkAccessManager* m_session = nullptr;
    int m_idleTimeoutMs = defaultIdleTimeoutMs;
};
