#include "KeychainClientError.h"
#include "KeychainClient.h"

KeychainClientError::KeychainClientError(qint32 status)
    : m_status(status)
    , m_what(description().toUtf8())
{
}

QString KeychainClientError::description() const
{
    const QString message = keychainStatus::message(m_status);
    if (message.isEmpty())
        return QStringLiteral("Keychain operation failed with status %1.").arg(m_status);
    // Concatenated rather than .arg()-chained so a "%" in the platform's text stays as it is.
    return QStringLiteral("Keychain operation failed: ") + message + QStringLiteral(" (") + QString::number(m_status)
        + QStringLiteral(").");
}

bool KeychainClient::isUnavailableLoadStatus(qint32 status)
{
    switch (status) {
    case -25300: // errSecItemNotFound
    case -25308: // errSecInteractionNotAllowed
    case -25293: // errSecAuthFailed
    case -34018: // errSecMissingEntitlement
        return true;
    default:
        return false;
    }
}
