#pragma once

// Code workspaces: project folders that live in the cloud, served from a container behind a proxy.

#include "Async/DescribedError.h"
#include "Models/Cloud/CloudDashboard.h"
#include "Models/Json.h"
#include "Models/SidecarRuntimeDescriptor.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <exception>
#include <optional>

enum class CloudCodeWorkspaceType { cloudPersistent, cloudEphemeral, local, shared };

template <>
struct json::EnumNames<CloudCodeWorkspaceType> {
    static constexpr std::array<std::pair<CloudCodeWorkspaceType, std::string_view>, 4> table{{
        {CloudCodeWorkspaceType::cloudPersistent, "cloud-persistent"},
        {CloudCodeWorkspaceType::cloudEphemeral, "cloud-ephemeral"},
        {CloudCodeWorkspaceType::local, "local"},
        {CloudCodeWorkspaceType::shared, "shared"},
    }};
};

// A workspace's proxy address is not one the user's cloud token may be sent to.
class CloudWorkspaceProxyError : public DescribedError {
public:
    QString description() const
    {
        return QStringLiteral("The workspace's proxy address is not on the cloud's own host over HTTPS, so the "
                              "cloud access token is not sent there.");
    }
    const char* what() const noexcept override
    {
        return "The workspace's proxy address is not on the cloud's own host over HTTPS.";
    }
};

// One workspace as the cloud reports it (decoded only; the service writes snake_case keys).
struct CloudCodeWorkspace {
    QString id;
    QString userId;
    QString name;
    CloudCodeWorkspaceType type{};
    std::optional<QString> gitRepoURL;
    std::optional<QString> containerId;
    std::optional<QString> containerEndpoint;
    std::optional<QString> containerStatus;
    std::optional<QString> rootPath;
    QDateTime createdAt;
    QDateTime updatedAt;
    std::optional<QDateTime> lastActiveAt;
    QUrl proxyBaseURL; // the proxy in front of the workspace's engine

    bool operator==(const CloudCodeWorkspace&) const = default;

    // "cloud://<id>/<name>", joined as they stand. The app treats such a path as no local folder.
    QString syntheticWorkspacePath() const
    {
        return QStringLiteral("cloud://") + id + QLatin1Char('/') + name;
    }

    // An engine descriptor pointing at the workspace's proxy, its Authorization header "Bearer "
    // followed by `accessToken` (empty without a token). The proxy URL comes from the cloud's answer,
    // so the token goes only where the cloud itself lives: the proxy must be on the host of
    // `cloudBaseURL` and use https (plain http only on a loopback host); otherwise this throws
    // CloudWorkspaceProxyError. Without a token (or with an empty one) any proxy is described.
    // `cloudBaseURL` is the cloud the app is configured for; it has no default, since the built-in
    // address would refuse every proxy of another configured cloud.
    SidecarRuntimeDescriptor sidecarDescriptor(std::optional<QString> accessToken, const QUrl& cloudBaseURL) const;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("id", &CloudCodeWorkspace::id),
            json::field("user_id", &CloudCodeWorkspace::userId),
            json::field("name", &CloudCodeWorkspace::name),
            json::field("type", &CloudCodeWorkspace::type),
            json::field("git_repo_url", &CloudCodeWorkspace::gitRepoURL),
            json::field("container_id", &CloudCodeWorkspace::containerId),
            json::field("container_endpoint", &CloudCodeWorkspace::containerEndpoint),
            json::field("container_status", &CloudCodeWorkspace::containerStatus),
            json::field("root_path", &CloudCodeWorkspace::rootPath),
            json::field("created_at", &CloudCodeWorkspace::createdAt),
            json::field("updated_at", &CloudCodeWorkspace::updatedAt),
            json::field("last_active_at", &CloudCodeWorkspace::lastActiveAt),
            json::field("proxy_base_url", &CloudCodeWorkspace::proxyBaseURL),
        };
    }
};

QUELT_JSON_EXTERN_RECORD(CloudCodeWorkspace);
