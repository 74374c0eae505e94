/*
 * Implements the server, deploy-run and preview-deploy operations. The demo server and the demo
 * deploy run are named from the current time in seconds, and the run goes to the first server
 * listed; both end by reloading the dashboard through the same authenticated client. Preview
 * deploys are started and read back through the API directly. Their live events come from a
 * server-sent-event stream: streamPreviewDeploy builds the request and a separate reader token,
 * and pumpPreviewEvents decodes each event into the returned stream until the source ends, the
 * consumer stops, or an error occurs.
 */
#include "CloudServiceClient+Operations.h"
#include "CloudServiceClient+Session.h"

namespace cloud_service_operations {

namespace {

// The last octet of a demonstration server's address: the time's last two digits, at least 3;
// 2 otherwise.
int demoOctet(const QString& seconds)
{
    // Seconds ending in 47 give 47, and endings of 02 or 00 give 2. A negative time such as "-5"
    // parses to -5 and also gives 2, so the octet stays within 2 to 99.
    bool ok = false;
    const int value = seconds.right(2).toInt(&ok, 10);
    return ok && value >= 3 ? value : 2;
}

// The source and the continuation are taken by value so both live in the coroutine frame after
// streamPreviewDeploy returns. A decoding or source error is caught and passed to finish, which
// runs once the loop ends by any path. A clean end passes a null exception pointer.
QCoro::Task<> pumpPreviewEvents(AsyncStream<ServerSentEvent> events, AsyncStream<PreviewDeployEvent>::Continuation out)
{
    std::exception_ptr failure;
    try {
        while (auto event = co_await events.next()) {
            // Every data line is one event, whatever its "event:" name; a line that is not one ends it.
            PreviewDeployEvent decoded = json::decode<PreviewDeployEvent>(event->data);
            // A false result from yield ends the loop without recording a failure.
            if (!out.yield(std::move(decoded)))
                break;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    out.finish(failure);
}

} // namespace

QCoro::Task<Snapshot> createDemoServer(Deps deps, Context context, CancellationToken token)
{
    const CloudAPIClient api = co_await authenticatedAPI(deps, context, token);
    const QString seconds = secondsText(deps);
    DeploymentTarget server;
    server.id = QStringLiteral("srv-") + seconds;
    server.name = QStringLiteral("demo-") + seconds.right(4);
    server.provider = ServerProvider::hetzner;
    server.region = QStringLiteral("hel1");
    // With seconds ending in 47, the address is 10.0.0.47.
    server.ipAddress = QStringLiteral("10.0.0.") + QString::number(demoOctet(seconds));
    server.sshUser = QStringLiteral("deploy");
    server.sshPort = 22;
    co_await api.createServer(std::move(server), token);
    co_return co_await CloudServiceSession::loadDashboard(context, api, token);
}

QCoro::Task<Snapshot> deleteServer(Deps deps, Context context, QString serverId, CancellationToken token)
{
    const CloudAPIClient api = co_await authenticatedAPI(deps, context, token);
    // serverId is not moved into the call, because the error below still names it.
    const bool deleted = co_await api.deleteServer(serverId, token);
    if (!deleted)
        throw CloudServiceClientError::notDeleted(CloudServiceClientError::DeletedRecord::server, serverId);
    co_return co_await CloudServiceSession::loadDashboard(context, api, token);
}

QCoro::Task<Snapshot> runDemoDeploy(Deps deps, Context context, CancellationToken token)
{
    const CloudAPIClient api = co_await authenticatedAPI(deps, context, token);
    const std::vector<DeploymentTarget> servers = co_await api.servers(token);
    if (servers.empty())
        throw CloudServiceClientError::noServersAvailable(CloudServiceClientError::ServerNeededFor::deployRun);
    const QString suffix = secondsText(deps).right(4);
    DeployRunRequest run;
    run.userId = context.userID;
    run.serverId = servers.front().id;
    run.projectName = QStringLiteral("native-demo-") + suffix;
    run.projectPath = QStringLiteral("/tmp/native-demo-") + suffix;
    run.files = {QStringLiteral("package.json"), QStringLiteral("next.config.ts")};
    run.packageJsonText = QStringLiteral(R"({"dependencies":{"next":"16.0.0"}})");
    // When the built address is invalid, the run is still sent, only without publicBaseURL.
    const QUrl publicURL(QStringLiteral("https://native-demo-") + suffix + QLatin1Char('.')
                         + QLatin1String(kPreviewDeploymentDomain));
    if (publicURL.isValid())
        run.publicBaseURL = publicURL;
    co_await api.triggerDeployRun(std::move(run), token);
    co_return co_await CloudServiceSession::loadDashboard(context, api, token);
}

QCoro::Task<PreviewDeployRun> startPreviewDeploy(Deps deps, Context context, PreviewDeployRequest request,
                                                 CancellationToken token)
{
    const CloudAPIClient api = co_await authenticatedAPI(deps, context, token);
    co_return co_await api.startPreviewDeploy(std::move(request), std::move(token));
}

QCoro::Task<PreviewDeployRun> previewDeployRun(Deps deps, Context context, QString runId, CancellationToken token)
{
    const CloudAPIClient api = co_await authenticatedAPI(deps, context, token);
    co_return co_await api.previewDeployRun(std::move(runId), std::move(token));
}

AsyncStream<PreviewDeployEvent> streamPreviewDeploy(const Deps& deps, const Context& context, const QString& runId,
                                                    CancellationToken token)
{
    // The stream and its continuation use the caller's token, while the network read gets its own
    // token below.
    auto [stream, out] = AsyncStream<PreviewDeployEvent>::make(token);
    QNetworkRequest request;
    // A throw while building the request is not propagated. Instead the stream comes back already
    // finished with that error.
    try {
        // The context's own token: a stream never reads the keychain or creates a session.
        request = deps.client(context.baseURL, context.accessToken).previewDeployEventsRequest(runId);
    } catch (...) {
        out.finish(std::current_exception());
        // std::move is needed here because return does not implicitly move a structured binding.
        return std::move(stream);
    }
    // The reader stops, and its request is aborted, once our stream ends for any reason.
    CancellationToken reader;
    out.onTermination([reader] { reader.cancel(); });
    // The pump's task is not kept. Only the reader token, cancelled through onTermination, stops
    // it from outside.
    pumpPreviewEvents(deps.eventStream.stream(request, reader), out);
    return std::move(stream);
}

} // namespace cloud_service_operations
