#include "CloudAPIError.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace {

// The cloud's error body is {"error": "<code>", ...}; anything else is no error body.
std::optional<QString> envelopeError(const QString& body)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue error = document.object().value(QLatin1StringView("error"));
    if (!error.isString())
        return std::nullopt;
    return error.toString();
}

} // namespace

CloudAPIError::CloudAPIError(Case value) : m_case(std::move(value)), m_what(description().toUtf8())
{
}

std::optional<int> CloudAPIError::httpStatusCode() const
{
    if (const auto* status = std::get_if<HttpStatus>(&m_case))
        return status->statusCode;
    return std::nullopt;
}

QString CloudAPIError::description() const
{
    if (const auto* invalid = std::get_if<InvalidURL>(&m_case))
        return QStringLiteral("Invalid cloud API URL for path ") + invalid->path + QLatin1Char('.');
    if (const auto* status = std::get_if<HttpStatus>(&m_case)) {
        if (status->statusCode == 401)
            return QStringLiteral("Cloud session is not authorized. Sign in again.");
        // The server's own code when the body is an error envelope, else the body as it came.
        const QString message = envelopeError(status->body).value_or(status->body);
        const QString prefix = QStringLiteral("Cloud API request failed with status ") + QString::number(status->statusCode);
        if (message.isEmpty())
            return prefix + QLatin1Char('.');
        return prefix + QStringLiteral(": ") + message;
    }
    return QStringLiteral("Cloud API returned a non-HTTP response.");
}

std::optional<QString> CloudAPIError::serverErrorCode() const
{
    if (const auto* status = std::get_if<HttpStatus>(&m_case))
        return envelopeError(status->body);
    return std::nullopt;
}
