// Deploy, catalog-operation and inference endpoints. Body records are sent exactly as the caller
// built them.

#include "CloudAPIClient+Pipeline.h"

using cloud_api_detail::DeletionResponse;
using cloud_api_detail::memberOf;
using cloud_api_detail::textObject;

QCoro::Task<DeploymentTarget> CloudAPIClient::createServer(DeploymentTarget server, CancellationToken token) const
{
    // The server record is encoded whole as the body, and the created target is decoded from the
    // answer.
    return decoded<DeploymentTarget>(*this, Path("v1/deploy/servers"), "POST", json::toJson(server), std::move(token));
}

QCoro::Task<bool> CloudAPIClient::deleteServer(QString id, CancellationToken token) const
{
    // Only the "deleted" flag of the answer reaches the caller.
    return memberOf(request<DeletionResponse>(*this, Path("v1/deploy/servers/").id(id), "DELETE", {}, std::move(token)),
                    &DeletionResponse::deleted);
}

QCoro::Task<DeployRunResponse> CloudAPIClient::triggerDeployRun(DeployRunRequest run, CancellationToken token) const
{
    // The run request is sent as given, and the answer is decoded as a run response.
    return decoded<DeployRunResponse>(*this, Path("v1/deploy/runs"), "POST", json::toJson(run), std::move(token));
}

QCoro::Task<PreviewDeployRun> CloudAPIClient::startPreviewDeploy(PreviewDeployRequest preview,
                                                                 CancellationToken token) const
{
    // Starting a preview returns the preview run, whose id previewDeployRun later takes to poll
    // it.
    return decoded<PreviewDeployRun>(*this, Path("v1/deploy/previews"), "POST", json::toJson(preview),
                                     std::move(token));
}

QCoro::Task<PreviewDeployRun> CloudAPIClient::previewDeployRun(QString id, CancellationToken token) const
{
    // This is a plain GET of one preview run by id, with no body and no query.
    return request<PreviewDeployRun>(*this, Path("v1/deploy/previews/").id(id), "GET", {}, std::move(token));
}

QCoro::Task<CatalogEntry> CloudAPIClient::createCatalogEntry(QString userId, CatalogEntry entry,
                                                             CancellationToken token) const
{
    // The path nests the entry collection under the user: v1/catalog/<user>/entries.
    return decoded<CatalogEntry>(*this, Path("v1/catalog/").id(userId).append("/entries"), "POST",
                                 json::toJson(entry), std::move(token));
}

QCoro::Task<CatalogStatusPanel> CloudAPIClient::catalogStatus(QString userId, QString entryId,
                                                              CancellationToken token) const
{
    // Both ids are path segments, so the status lives under one entry of one user.
    return request<CatalogStatusPanel>(
        *this, Path("v1/catalog/").id(userId).append("/entries/").id(entryId).append("/status"), "GET", {},
        std::move(token));
}

QCoro::Task<CatalogActionResult> CloudAPIClient::runCatalogAction(QString userId, QString entryId,
                                                                  CatalogActionKind action,
                                                                  CancellationToken token) const
{
    // "delete" is only the action's name here; the request stays a POST.
    return decoded<CatalogActionResult>(
        *this, Path("v1/catalog/").id(userId).append("/entries/").id(entryId).append("/actions"), "POST",
        textObject({{"action", json::toString(action)}}), std::move(token));
}

// Removal is a real DELETE on the entry path, unlike the "delete" action above, which stays a
// POST.
QCoro::Task<bool> CloudAPIClient::deleteCatalogEntry(QString userId, QString entryId, CancellationToken token) const
{
    return memberOf(request<DeletionResponse>(*this, Path("v1/catalog/").id(userId).append("/entries/").id(entryId),
                                              "DELETE", {}, std::move(token)),
                    &DeletionResponse::deleted);
}

QCoro::Task<InferenceResponse> CloudAPIClient::inference(InferenceRequest prompt, CancellationToken token) const
{
    // The prompt record is passed straight through to the proxy endpoint, and its answer is
    // decoded as an inference response.
    return decoded<InferenceResponse>(*this, Path("v1/inference/proxy"), "POST", json::toJson(prompt),
                                      std::move(token));
}
