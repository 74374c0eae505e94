#pragma once

#include "State/Describe.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <concepts>

// How test failures print values: through the declared fields (State/Describe.h), secrets redacted
// by declaration, so a failing assertion never puts a key, token or password into the test log.
namespace testing_describe {

template <class T>
QString describe(const T& value)
{
    return describeValue(value);
}

namespace detail {

template <class M>
bool same(const M& a, const M& b)
{
    if constexpr (std::equality_comparable<M>)
        return a == b;
    else
        return describeValue(a) == describeValue(b);
}

template <class T>
void diffInto(QStringList& lines, const QString& path, const T& expected, const T& actual)
{
    const QString label = path.isEmpty() ? QStringLiteral("value") : path;
    if constexpr (SecretType<T>) {
        if (!same(expected, actual))
            lines << QStringLiteral("  %1: differs (%2)").arg(label, QString::fromLatin1(redactedText));
    } else if constexpr (json::IsOptional<T>::value) {
        if (expected && actual)
            diffInto(lines, path, *expected, *actual);
        else if (!same(expected, actual))
            lines << QStringLiteral("  %1: expected %2 but was %3").arg(label, describeValue(expected), describeValue(actual));
    } else if constexpr (describing::Described<T>) {
        describing::forEachFieldPair(expected, actual,
                                     [&](const QString& name, bool secret, const auto& a, const auto& b) {
                                         if (same(a, b))
                                             return;
                                         const QString inner = path.isEmpty() ? name : path + QLatin1Char('.') + name;
                                         if (secret)
                                             lines << QStringLiteral("  %1: differs (%2)")
                                                          .arg(inner, QString::fromLatin1(redactedText));
                                         else
                                             diffInto(lines, inner, a, b);
                                     });
    } else {
        lines << QStringLiteral("  %1: expected %2 but was %3").arg(label, describeValue(expected), describeValue(actual));
    }
}

} // namespace detail

// "field: expected … but was …" for every declared field that differs, nested records by path
// ("session.title"); a secret field says only that it differs.
template <class T>
QString diff(const T& expected, const T& actual)
{
    QStringList lines;
    detail::diffInto(lines, QString(), expected, actual);
    if (lines.isEmpty())
        lines << QStringLiteral("  (values differ in a field without a description)");
    return lines.join(QLatin1Char('\n'));
}

// For JSON documents that have no type (captured fixtures printed in a failure): typed values go
// through describe/diff, where secrets come from their declarations; a bare document has none, so
// members whose names say they hold credentials are blanked.
inline QJsonValue redact(const QJsonValue& value)
{
    static const QRegularExpression secret(
        QStringLiteral("token$|password|secret|apikey|api_key|authorization|credential|providerkeys|^keys$"),
        QRegularExpression::CaseInsensitiveOption);
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            it.value() = secret.match(it.key()).hasMatch() ? QJsonValue(QString::fromLatin1(redactedText))
                                                            : redact(it.value());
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

} // namespace testing_describe
