#pragma once

#include "Async/DescribedError.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QString>

#include <exception>

// The failures of an engine API call that are not decoding failures (those throw
// json::DecodingError). The reducer looks at the status of `httpError`: a 404 for a prompt means
// the session is gone.
class SidecarAPIError : public DescribedError {
public:
    enum class Kind {
        httpError,         // the engine answered with a status outside 200-299
        transport,         // no answer: not listening, reset, timed out
        invalidIdentifier, // an id that cannot be one path segment ("", ".", ".."); nothing was sent
    };

    static SidecarAPIError httpError(int status);
    static SidecarAPIError transport(QNetworkReply::NetworkError code, const QString& description);
    static SidecarAPIError invalidIdentifier();

    Kind kind() const { return m_kind; }
    // The HTTP status of an httpError; 0 otherwise.
    int status() const { return m_status; }
    bool isHttpError(int status) const { return m_kind == Kind::httpError && m_status == status; }
    QNetworkReply::NetworkError networkError() const { return m_networkError; }

    // "Sidecar returned HTTP 404" for an httpError; Qt's own text for a transport failure.
    QString description() const { return m_description; }
    const char* what() const noexcept override { return m_what.constData(); }

    bool operator==(const SidecarAPIError& other) const
    {
        return m_kind == other.m_kind && m_status == other.m_status && m_networkError == other.m_networkError;
    }

private:
    SidecarAPIError(Kind kind, int status, QNetworkReply::NetworkError networkError, QString description);

    Kind m_kind;
    int m_status;
    QNetworkReply::NetworkError m_networkError;
    QString m_description;
    QByteArray m_what;
};
