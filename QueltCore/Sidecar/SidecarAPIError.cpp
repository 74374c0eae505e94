/*
 * Builds the three kinds of SidecarAPIError. Each factory sets the fields that do not apply to its
 * kind to 0 or NoError. The constructor keeps a UTF-8 copy of the description, so what() returns a
 * pointer that lives as long as the error.
 */
#include "SidecarAPIError.h"

SidecarAPIError::SidecarAPIError(Kind kind, int status, QNetworkReply::NetworkError networkError, QString description)
    : m_kind(kind), m_status(status), m_networkError(networkError), m_description(std::move(description)),
      m_what(m_description.toUtf8())
{
}

SidecarAPIError SidecarAPIError::httpError(int status)
{
    // operator== ignores this text, so two 404 errors compare equal.
    return SidecarAPIError(Kind::httpError, status, QNetworkReply::NoError,
                           QStringLiteral("Sidecar returned HTTP %1").arg(status));
}

SidecarAPIError SidecarAPIError::transport(QNetworkReply::NetworkError code, const QString& description)
{
    return SidecarAPIError(Kind::transport, 0, code, description);
}

SidecarAPIError SidecarAPIError::invalidIdentifier()
{
    return SidecarAPIError(Kind::invalidIdentifier, 0, QNetworkReply::NoError,
                           QStringLiteral("Invalid identifier for an engine request"));
}
