#pragma once

#include "Async/DescribedError.h"

#include <QByteArray>
#include <QString>

#include <exception>

// A keychain call failed with this platform status (Keychain Services' OSStatus codes; the
// Secret Service's failures are mapped onto the same codes). Equal when the statuses are equal.
class KeychainClientError : public DescribedError {
public:
    explicit KeychainClientError(qint32 status);

    static KeychainClientError operationFailed(qint32 status) { return KeychainClientError(status); }

    qint32 status() const { return m_status; }

    // "Keychain operation failed: <platform message> (<status>)." or, when the platform has no
    // message for the status, "Keychain operation failed with status <status>."
    QString description() const;
    const char* what() const noexcept override { return m_what.constData(); }

    bool operator==(const KeychainClientError& other) const { return m_status == other.m_status; }

private:
    qint32 m_status;
    QByteArray m_what;
};

namespace keychainStatus {
// The platform's own message for a status, or an empty text when it has none.
QString message(qint32 status);
} // namespace keychainStatus
