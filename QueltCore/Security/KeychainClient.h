#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

#ifdef __APPLE__
#include <CoreFoundation/CoreFoundation.h>
#endif

// The one door to the secrets the app keeps (the cloud token set, the provider keys): items of
// bytes addressed by a service and an account. It knows nothing of what the bytes mean.
//
// Every function may be called from any thread, blocks for the length of the platform call and
// throws KeychainClientError on failure. Reading an absent item gives nothing; deleting an absent
// item succeeds. Writing replaces an existing item in one step, so a failed write leaves the
// earlier value in place.
//
// Live value: the Secret Service through libsecret on Linux, Keychain Services on macOS.
struct KeychainClient {
    std::function<std::optional<QByteArray>(const QString& service, const QString& account)> loadData;
    std::function<void(const QByteArray& value, const QString& service, const QString& account)> saveData;
    std::function<void(const QString& service, const QString& account)> deleteData;

    static KeychainClient live();

    // Platform statuses of a read that mean "no item the app may read without asking the user":
    // no such item, user interaction not allowed, authentication failed, missing entitlement.
    // A read with one of them gives nothing instead of failing.
    static bool isUnavailableLoadStatus(qint32 status);

#ifdef __APPLE__
    // The Keychain Services queries of the live client; the caller releases the dictionary.
    static CFMutableDictionaryRef loadQuery(const QString& service, const QString& account);
    static CFMutableDictionaryRef saveQuery(const QByteArray& data, const QString& service, const QString& account);
    static CFMutableDictionaryRef deleteQuery(const QString& service, const QString& account);
#endif
};
