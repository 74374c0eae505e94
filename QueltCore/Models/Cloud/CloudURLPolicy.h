#pragma once

#include <QString>
#include <QUrl>

// Where the cloud's credentials (the bearer token, passwords, revealed provider keys) may travel:
// over https, or over plain http only to this machine, where nothing crosses a network.
namespace cloud_url {

// "localhost" (any letter case), 127.0.0.0/8 and ::1.
bool isLoopbackHost(const QString& host);

// An https URL with a host, or an http one whose host is a loopback host.
bool isSecureForCredentials(const QUrl& url);

} // namespace cloud_url
