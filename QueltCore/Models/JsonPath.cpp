/*
 * Turns a decoder's path segments into text and builds the messages of the decoding and encoding
 * failures; fail throws the current path as a DecodingError.
 */
#include "JsonPath.h"

namespace json {

QString Path::toString() const
{
    QString text = QStringLiteral("$");
    for (const auto& segment : m_segments) {
        // A key segment stores index -1, so any index of zero or more prints as "[n]".
        if (segment.index >= 0) {
            text += QLatin1Char('[') + QString::number(segment.index) + QLatin1Char(']');
        } else {
            text += QLatin1Char('.');
            // A null view marks a key pushed as a QString, held in ownedKey.
            if (segment.key.isNull())
                text += segment.ownedKey;
            else
                text += segment.key;
        }
    }
    return text;
}

DecodingError::DecodingError(QString path, QString reason)
    : m_path(std::move(path)), m_reason(std::move(reason)), m_what(description().toUtf8())
{
}

QString DecodingError::description() const
{
    return m_reason + QStringLiteral(" at ") + m_path;
}

void fail(const Path& path, const QString& reason)
{
    throw DecodingError(path.toString(), reason);
}

EncodingError::EncodingError(QString path, QString reason)
    : m_path(std::move(path)), m_reason(std::move(reason)), m_what(description().toUtf8())
{
}

QString EncodingError::description() const
{
    return m_reason + QStringLiteral(" at ") + m_path;
}

EncodingError EncodingError::within(const QString& segment) const
{
    // Strips the inner path's leading "$" and puts the segment first: ".time" around "$.start"
    // gives "$.time.start".
    return EncodingError(QLatin1Char('$') + segment + m_path.mid(1), m_reason);
}

} // namespace json
