/*
 * Checks URLs against the credential policy: https with a host passes, and plain http passes only
 * when the host is "localhost" or a loopback IP address.
 */
#include "CloudURLPolicy.h"

#include <QHostAddress>

namespace cloud_url {

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    // A host that is not an IP literal gives a null address and fails here, so no name lookup is
    // made.
    return !address.isNull() && address.isLoopback();
}

bool isSecureForCredentials(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

} // namespace cloud_url
