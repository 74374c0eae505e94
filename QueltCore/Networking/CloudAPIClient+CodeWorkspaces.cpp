// Code workspace endpoints.

#include "CloudAPIClient+Pipeline.h"

using cloud_api_detail::DeletionResponse;
using cloud_api_detail::memberOf;

namespace {

// The request bodies spell the repository key "gitRepoUrl"; the workspace record reads it back
// as "git_repo_url".
struct CloudCodeWorkspaceCreateRequest {
    // The name and type are always sent. The repository URL is optional, and textObject-style
    // leaving-out does not apply here: how an absent member encodes is up to json::field.
    QString name;
    CloudCodeWorkspaceType type{};
    std::optional<QString> gitRepoURL;

    // These keys give the request's spelling, which differs from the workspace record's spelling.
    static auto jsonFields()
    {
        return FieldSet{
            json::field("name", &CloudCodeWorkspaceCreateRequest::name),
            json::field("type", &CloudCodeWorkspaceCreateRequest::type),
            json::field("gitRepoUrl", &CloudCodeWorkspaceCreateRequest::gitRepoURL),
        };
    }
};

struct CloudCodeWorkspaceUpdateRequest {
    std::optional<QString> name;
    std::optional<QString> gitRepoURL;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("name", &CloudCodeWorkspaceUpdateRequest::name),
            json::field("gitRepoUrl", &CloudCodeWorkspaceUpdateRequest::gitRepoURL),
        };
    }
};

} // namespace

QCoro::Task<std::vector<CloudCodeWorkspace>> CloudAPIClient::codeWorkspaces(CancellationToken token) const
{
    return request<std::vector<CloudCodeWorkspace>>(*this, Path("v1/code-workspaces"), "GET", {}, std::move(token));
}

QCoro::Task<CloudCodeWorkspace> CloudAPIClient::createCodeWorkspace(QString name, CloudCodeWorkspaceType type,
                                                                    std::optional<QString> gitRepoURL,
                                                                    CancellationToken token) const
{
    // The members are taken in declaration order: name, type, then repository URL.
    const CloudCodeWorkspaceCreateRequest body{name, type, gitRepoURL};
    // The answer is the created workspace, decoded from the JSON body.
    return decoded<CloudCodeWorkspace>(*this, Path("v1/code-workspaces"), "POST", json::toJson(body),
                                       std::move(token));
}

QCoro::Task<CloudCodeWorkspace> CloudAPIClient::updateCodeWorkspace(QString id, std::optional<QString> name,
                                                                    std::optional<QString> gitRepoURL,
                                                                    CancellationToken token) const
{
    // With nothing to change the body is still sent, as {}.
    const CloudCodeWorkspaceUpdateRequest body{name, gitRepoURL};
    // The id is added to the path through Path::id, and the update is sent as PUT with only the
    // optional members.
    return decoded<CloudCodeWorkspace>(*this, Path("v1/code-workspaces/").id(id), "PUT", json::toJson(body),
                                       std::move(token));
}

QCoro::Task<bool> CloudAPIClient::deleteCodeWorkspace(QString id, CancellationToken token) const
{
    // Of the deletion answer only its "deleted" flag is returned; a body without that member keeps
    // its default of false.
    return memberOf(
        request<DeletionResponse>(*this, Path("v1/code-workspaces/").id(id), "DELETE", {}, std::move(token)),
        &DeletionResponse::deleted);
}

QCoro::Task<CloudCodeWorkspace> CloudAPIClient::uploadCodeWorkspaceZip(QString id, QByteArray data,
                                                                       CancellationToken token) const
{
    // Every input is a parameter, so the archive bytes move into the coroutine frame and are not
    // copied again.
    auto run = [](CloudAPIClient self, Path path, QByteArray zip, CancellationToken cancel)
        -> QCoro::Task<CloudCodeWorkspace> {
        // The body is the raw archive, sent as application/zip, while the answer is asked for as
        // application/json.
        const RawResponse response =
            co_await rawDataRequest(std::move(self), std::move(path), "POST", QList<QueryItem>(),
                                    QByteArrayLiteral("application/json"),
                                    QByteArrayLiteral("application/zip"), std::move(zip), std::move(cancel));
        // The server answers with the updated workspace record.
        co_return json::decode<CloudCodeWorkspace>(response.data);
    };
    // Captureless, so nothing of the closure is needed once it has started.
    return run(*this, Path("v1/code-workspaces/").id(id).append("/upload-zip"), std::move(data), std::move(token));
}
