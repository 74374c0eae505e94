#include "CloudEndpointTypes+CodeWorkspaces.h"

#include <QHostAddress>
#include <QTimeZone>

namespace {

bool isLoopback(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// The token may go to the proxy only when it is the cloud's own host, reached over https (or plain
// http on this machine).
bool mayCarryToken(const QUrl& proxy, const QUrl& cloud)
{
    if (!proxy.isValid() || proxy.host().isEmpty())
        return false;
    if (proxy.host().compare(cloud.host(), Qt::CaseInsensitive) != 0)
        return false;
    if (proxy.scheme() == QLatin1String("https"))
        return true;
    return proxy.scheme() == QLatin1String("http") && isLoopback(proxy.host());
}

} // namespace

SidecarRuntimeDescriptor CloudCodeWorkspace::sidecarDescriptor(std::optional<QString> accessToken,
                                                               const QUrl& cloudBaseURL) const
{
    // An empty token carries nothing and may go anywhere.
    if (accessToken && !accessToken->isEmpty() && !mayCarryToken(proxyBaseURL, cloudBaseURL))
        throw CloudWorkspaceProxyError();

    SidecarRuntimeDescriptor descriptor;
    descriptor.hostname = proxyBaseURL.host().isEmpty() ? defaultCloudBaseURL().host() : proxyBaseURL.host();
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
