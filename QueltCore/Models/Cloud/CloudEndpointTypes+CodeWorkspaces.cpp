#include "CloudEndpointTypes+CodeWorkspaces.h"

#include "CloudURLPolicy.h"

#include <QTimeZone>

namespace {

// The token may go to the proxy only when it is the cloud's own host, reached over https (or plain
// http on this machine).
bool mayCarryToken(const QUrl& proxy, const QUrl& cloud)
{
    if (!cloud_url::isSecureForCredentials(proxy))
        return false;
    return proxy.host().compare(cloud.host(), Qt::CaseInsensitive) == 0;
}

} // namespace

SidecarRuntimeDescriptor CloudCodeWorkspace::sidecarDescriptor(std::optional<QString> accessToken,
                                                               const QUrl& cloudBaseURL) const
{
    // An empty token carries nothing and may go anywhere.
    if (accessToken && !accessToken->isEmpty() && !mayCarryToken(proxyBaseURL, cloudBaseURL))
        throw CloudWorkspaceProxyError();

    SidecarRuntimeDescriptor descriptor;
    descriptor.hostname = proxyBaseURL.host().isEmpty() ? cloudBaseURL.host() : proxyBaseURL.host();
    if (proxyBaseURL.port() != -1)
        descriptor.port = proxyBaseURL.port();
    else
        descriptor.port = proxyBaseURL.scheme() == QLatin1String("https") ? 443 : 80;
    descriptor.pid = std::nullopt;
    descriptor.baseURL = proxyBaseURL;
    descriptor.startedAt = QDateTime::currentDateTimeUtc();
    descriptor.apiVersion = QStringLiteral("cloud-workspace-v1");
    descriptor.authHeader = accessToken ? QStringLiteral("Bearer ") + *accessToken : QString();
    return descriptor;
}
