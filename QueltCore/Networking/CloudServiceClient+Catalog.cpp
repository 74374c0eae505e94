/*
 * Builds the catalog and inference operations on an authenticated API client. The demo entry is
 * made from the current time in seconds and the first server the cloud lists, then posted. Each
 * change is followed by a fresh dashboard load through the same client, so the returned snapshot
 * already shows it. Status and inference calls hand back the server's answer as it is, while a
 * catalog action returns its own panel together with the reloaded dashboard.
 */
#include "CloudServiceClient+Operations.h"
#include "CloudServiceClient+Session.h"

namespace cloud_service_operations {

namespace {

// Gives nothing when QUrl finds the text invalid, so an unparsable address leaves the optional
// field empty instead of holding a broken URL.
std::optional<QUrl> parsedURL(const QString& text)
{
    const QUrl url(text);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

CatalogEntry demoCatalogEntry(const Deps& deps, const QString& seconds, const QString& serverId)
{
    // QString::right keeps the whole text when it is shorter than four characters. For seconds
    // "1234567890" the suffix is "7890", which gives id "app-1234567890" and name "demo-app-7890".
    const QString suffix = seconds.right(4);
    CatalogEntry entry;
    entry.id = QStringLiteral("app-") + seconds;
    entry.name = QStringLiteral("demo-app-") + suffix;
    entry.type = CatalogEntryType::webApp;
    entry.status = CatalogEntryStatus::running;
    entry.url = parsedURL(QStringLiteral("https://demo-") + suffix + QLatin1Char('.')
                          + QLatin1String(kPreviewDeploymentDomain));
    entry.serverId = serverId;
    entry.stackDetected = QStringLiteral("nextjs");
    entry.lastDeployAt = deps.now();
    if (entry.url) {
        QUrl health = *entry.url;
        health.setPath(QStringLiteral("/health"));
        entry.healthCheckUrl = parsedURL(health.toString());
    }
    entry.healthStatus = CatalogHealthStatus::healthy;
    entry.description = QStringLiteral("Demo catalog entry created from the native macOS shell.");
    entry.tags = {QStringLiteral("demo"), QStringLiteral("phase-1a")};
    entry.metrics = CatalogMetrics{0.12, 0.34, 0.21, 1800.0, 92.0};
    return entry;
}

} // namespace

QCoro::Task<Snapshot> createDemoCatalogEntry(Deps deps, Context context, CancellationToken token)
{
    const CloudAPIClient api = co_await authenticatedAPI(deps, context, token);
    const std::vector<DeploymentTarget> servers = co_await api.servers(token);
    // The entry is bound to the first server listed, so at least one server must exist before a
    // demo entry can be made.
    if (servers.empty())
        throw CloudServiceClientError::noServersAvailable(CloudServiceClientError::ServerNeededFor::catalogEntry);
    CatalogEntry entry = demoCatalogEntry(deps, secondsText(deps), servers.front().id);
    co_await api.createCatalogEntry(context.userID, std::move(entry), token);
    co_return co_await CloudServiceSession::loadDashboard(context, api, token);
}

QCoro::Task<Snapshot> deleteCatalogEntry(Deps deps, Context context, QString entryId, CancellationToken token)
{
    const CloudAPIClient api = co_await authenticatedAPI(deps, context, token);
    // entryId is passed as an lvalue, not moved, because the error below still names it.
    const bool deleted = co_await api.deleteCatalogEntry(context.userID, entryId, token);
    if (!deleted)
        throw CloudServiceClientError::notDeleted(CloudServiceClientError::DeletedRecord::catalogEntry, entryId);
    co_return co_await CloudServiceSession::loadDashboard(context, api, token);
}

QCoro::Task<CatalogStatusPanel> loadCatalogStatus(Deps deps, Context context, QString entryId,
                                                  CancellationToken token)
{
    const CloudAPIClient api = co_await authenticatedAPI(deps, context, token);
    co_return co_await api.catalogStatus(context.userID, std::move(entryId), std::move(token));
}

QCoro::Task<CloudCatalogActionResult> runCatalogAction(Deps deps, Context context, QString entryId,
                                                       CatalogActionKind action, CancellationToken token)
{
    const CloudAPIClient api = co_await authenticatedAPI(deps, context, token);
    CatalogActionResult answer = co_await api.runCatalogAction(context.userID, std::move(entryId), action, token);
    CloudCatalogActionResult result;
    // The dashboard is reloaded after every action, including a delete, so the snapshot reflects
    // the action's effect.
    result.snapshot = co_await CloudServiceSession::loadDashboard(context, api, token);
    result.panel = std::move(answer.statusPanel);
    result.deleted = answer.deleted;
    // Names the action asked for, not the one the answer echoes.
    result.message = answer.deleted ? QStringLiteral("Catalog entry removed from operations panel.")
                                    : QStringLiteral("Catalog ") + json::toString(action) + QStringLiteral(" completed.");
    co_return result;
}

QCoro::Task<InferenceResponse> sendChatPrompt(Deps deps, Context context, QString prompt, CancellationToken token)
{
    const CloudAPIClient api = co_await authenticatedAPI(deps, context, token);
    InferenceRequest request;
    request.userId = context.userID;
    // The tier is sent in its JSON string form, and the output limit is fixed at 2048 tokens for
    // every prompt.
    request.tier = json::toString(context.tier);
    request.prompt = std::move(prompt);
    request.maxOutputTokens = 2048;
    co_return co_await api.inference(std::move(request), std::move(token));
}

} // namespace cloud_service_operations
