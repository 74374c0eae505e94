/*
 * Builds the engine's Basic credential and its boot arguments from a launch configuration, and
 * gives the two codecs its JSON field set names. The string list is read through the generic
 * vector-of-text codec, and the unsigned interval is read as a signed integer and refused when
 * negative.
 */
#include "SidecarLaunchConfiguration.h"

QString SidecarLaunchConfiguration::basicAuthorizationHeader() const
{
    // Both parts are joined with a colon, then encoded as UTF-8 and Base64: username "u" and token
    // "t" give "u:t", so the header is "Basic dTp0".
    const QByteArray credentials = (username + QLatin1Char(':') + launchToken).toUtf8();
    return QStringLiteral("Basic ") + QString::fromLatin1(credentials.toBase64());
}

QStringList SidecarLaunchConfiguration::bootArguments() const
{
    QStringList out = arguments;
    // With no preferred port, requestedPort() is 0, so the engine gets "--port 0".
    out << QStringLiteral("--hostname") << hostname << QStringLiteral("--port") << QString::number(requestedPort());
    return out;
}

namespace sidecar_json {

QStringList StringListCodec::decode(const QJsonValue& v, json::Path& path)
{
    QStringList out;
    for (const QString& element : json::Codec<std::vector<QString>>::decode(v, path))
        out << element;
    return out;
}

QJsonValue StringListCodec::encode(const QStringList& v)
{
    return QJsonArray::fromStringList(v);
}

quint64 UInt64Codec::decode(const QJsonValue& v, json::Path& path)
{
    const qint64 value = json::decodeInteger(v, path);
    // A negative value fails here rather than wrapping to a huge unsigned count.
    if (value < 0)
        json::fail(path, QStringLiteral("expected an unsigned integer"));
    return quint64(value);
}

QJsonValue UInt64Codec::encode(quint64 v)
{
    // Values above the qint64 maximum go out as a double, which keeps only 53 bits and may round
    // them.
    if (v > quint64(std::numeric_limits<qint64>::max()))
        return double(v);
    return qint64(v);
}

} // namespace sidecar_json
