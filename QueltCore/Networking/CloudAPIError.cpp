#include "CloudAPIError.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>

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

constexpr qsizetype maxShownLength = 300;

// The text of an HTML page without its markup: scripts, styles and comments go whole, tags go.
QString withoutMarkup(QString text)
{
    static const QRegularExpression blocks(QStringLiteral(R"(<(script|style)\b.*?</\1\s*>|<!--.*?-->)"),
                                           QRegularExpression::CaseInsensitiveOption
                                               | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    text.remove(blocks);
    text.replace(tags, QStringLiteral(" "));
    text.replace(QLatin1StringView("&nbsp;"), QLatin1StringView(" "));
    text.replace(QLatin1StringView("&lt;"), QLatin1StringView("<"));
    text.replace(QLatin1StringView("&gt;"), QLatin1StringView(">"));
    text.replace(QLatin1StringView("&quot;"), QLatin1StringView("\""));
    text.replace(QLatin1StringView("&amp;"), QLatin1StringView("&"));
    return text;
}

// What a description shows of a server's message: one line, no markup or control characters, and
// at most a few hundred characters. The error keeps the body whole; banners and logs get this.
QString shownMessage(const QString& message)
{
    QString text = message.trimmed().startsWith(QLatin1Char('<')) ? withoutMarkup(message) : message;
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    text = text.simplified();
    if (text.size() > maxShownLength) {
        qsizetype keep = maxShownLength - 1;
        if (text.at(keep - 1).isHighSurrogate())
            --keep;
        text = text.left(keep) + QChar(0x2026);
    }
    return text;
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
        // The server's own code when the body is an error envelope, else the body, flattened.
        const QString message = shownMessage(envelopeError(status->body).value_or(status->body));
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
