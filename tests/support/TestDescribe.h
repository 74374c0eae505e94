#pragma once

#include "Models/Json.h"

#include <QJsonDocument>
#include <QMap>
#include <QRegularExpression>
#include <QString>

#include <variant>

// How test failures print values: field by field, with anything secret-looking redacted, so a
// failing assertion never puts a key, token or password into the test log.
namespace testing_describe {

inline bool isSecretKey(const QString& key)
{
    static const QRegularExpression secret(
        QStringLiteral("token$|password|secret|apikey|api_key|authorization|credential|providerkeys|^keys$"),
        QRegularExpression::CaseInsensitiveOption);
    return secret.match(key).hasMatch();
}

inline QJsonValue redact(const QJsonValue& value)
{
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            it.value() = isSecretKey(it.key()) ? QJsonValue(QStringLiteral("<redacted>")) : redact(it.value());
        return object;
    }
    if (value.isArray()) {
        QJsonArray array;
        for (const auto& element : value.toArray())
            array.append(redact(element));
        return array;
    }
    return value;
}

// Types opt in with `static QMap<QString, QString> testFields(const T&)`, or by being JSON records.
template <class T>
QMap<QString, QString> fields(const T& value)
{
    QMap<QString, QString> out;
    if constexpr (requires { T::testFields(value); }) {
        out = T::testFields(value);
        for (auto it = out.begin(); it != out.end(); ++it)
            if (isSecretKey(it.key()))
                it.value() = QStringLiteral("<redacted>");
    } else if constexpr (requires { json::toJson(value); }) {
        const QJsonValue encoded = redact(json::toJson(value));
        if (encoded.isObject()) {
            const QJsonObject object = encoded.toObject();
            for (auto it = object.begin(); it != object.end(); ++it)
                out.insert(it.key(), QString::fromUtf8(json::serialize(it.value())));
        } else {
            out.insert(QStringLiteral("value"), QString::fromUtf8(json::serialize(encoded)));
        }
    } else {
        out.insert(QStringLiteral("value"), QStringLiteral("(no description)"));
    }
    return out;
}

template <class T>
QString describe(const T& value)
{
    if constexpr (requires { value.index(); std::visit([](const auto&) {}, value); }) {
        return std::visit([](const auto& alternative) { return describe(alternative); }, value);
    } else {
        QStringList parts;
        const auto map = fields(value);
        for (auto it = map.begin(); it != map.end(); ++it)
            parts << it.key() + QStringLiteral(": ") + it.value();
        return QStringLiteral("{") + parts.join(QStringLiteral(", ")) + QStringLiteral("}");
    }
}

// "field: expected … but was …" for every field that differs.
template <class T>
QString diff(const T& expected, const T& actual)
{
    const auto a = fields(expected);
    const auto b = fields(actual);
    QStringList lines;
    QStringList keys = a.keys() + b.keys();
    keys.removeDuplicates();
    for (const auto& key : keys)
        if (a.value(key) != b.value(key))
            lines << QStringLiteral("  %1: expected %2 but was %3").arg(key, a.value(key), b.value(key));
    if (lines.isEmpty())
        lines << QStringLiteral("  (values differ in a field without a description)");
    return lines.join(QLatin1Char('\n'));
}

} // namespace testing_describe
