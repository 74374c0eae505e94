/*
 * Helpers behind the record codecs. typeName and failType build decoding messages that fail
 * reports with the current path. decodeInteger and the two URL decoders check single values, and
 * parse and serialize go through QJsonDocument. QJsonDocument only holds an object or an array, so
 * a bare scalar is wrapped in a one-element array going in and out.
 */
#include "Json.h"

#include <QJsonParseError>

namespace json {

QString typeName(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("a Boolean");
    case QJsonValue::Double: return QStringLiteral("a number");
    case QJsonValue::String: return QStringLiteral("a string");
    case QJsonValue::Array: return QStringLiteral("an array");
    case QJsonValue::Object: return QStringLiteral("an object");
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("nothing");
}

void failType(const Path& path, const char* expected)
{
    fail(path, QStringLiteral("expected ") + QLatin1StringView(expected));
}

qint64 decodeInteger(const QJsonValue& v, Path& path)
{
    if (!v.isDouble())
        failType(path, "an integer");
    // toInteger answers its default unless the number is integral and fits 64 bits;
    // two different defaults tell a real value from the fallback.
    const qint64 a = v.toInteger(0);
    // For 2.5, toInteger(0) gives 0 and toInteger(1) gives 1, so they differ and decoding fails;
    // for 3.0 both give 3.
    const qint64 b = v.toInteger(1);
    if (a != b)
        fail(path, QStringLiteral("expected an integer within 64 bits"));
    return a;
}

QUrl Codec<QUrl>::decode(const QJsonValue& v, Path& path)
{
    if (!v.isString())
        failType(path, "a URL string");
    const QString text = v.toString();
    // Strict mode, and an empty text is rejected explicitly, so this decoder fails where
    // DisplayURL would return nothing.
    QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid())
        fail(path, QStringLiteral("expected a valid URL"));
    return url;
}

std::optional<QUrl> DisplayURL::decode(const QJsonValue& v, Path&)
{
    if (!v.isString())
        return std::nullopt;
    // Never fails, and the path goes unused: a non-string, blank or unparsable value only yields
    // an empty optional.
    const QString text = v.toString().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QJsonValue parse(const QByteArray& bytes)
{
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error == QJsonParseError::NoError) {
        if (document.isArray())
            return document.array();
        return document.object();
    }
    // QJsonDocument only takes objects and arrays; a bare scalar ("true", "42") is read inside an array.
    const QByteArray trimmed = bytes.trimmed();
    // "42" becomes "[42]", an array of one, and yields 42; "1,2" becomes an array of two and is
    // rejected by the size test.
    if (!trimmed.isEmpty() && !trimmed.startsWith('{') && !trimmed.startsWith('[')) {
        QJsonParseError inner{};
        document = QJsonDocument::fromJson("[" + trimmed + "]", &inner);
        if (inner.error == QJsonParseError::NoError && document.array().size() == 1)
            return document.array().at(0);
    }
    // The message carries the first parse's error even when the bracketed retry also ran, and the
    // path is the root, "$".
    throw DecodingError(QStringLiteral("$"), QStringLiteral("invalid JSON: ") + error.errorString());
}

QByteArray serialize(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Object: return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    case QJsonValue::Array: return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    default: {
        // The compact form has no white space, so the brackets are the first and last bytes: true
        // gives "[true]" and then "true".
        QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        return wrapped.mid(1, wrapped.size() - 2);
    }
    }
}

} // namespace json
