/*
 * Turns any value into one line of text by choosing a printing rule from its type at compile time.
 * Secret types are redacted, variants print their case, declared records print their fields, and
 * the remaining branches cover standard and Qt types. describeValue and describeCase call each
 * other, and forEachField feeds record fields back into describeValue, so nested values print
 * recursively. forEachFieldPair walks two records of one type side by side.
 */
#pragma once

#include "ActionCase.h"
#include "Secret.h"
#include "Models/Json.h"
#include "Models/JsonSecret.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <tuple>
#include <type_traits>
#include <variant>

// How values print in dumps, diffs and test failures: field by field, with secrets redacted by
// declaration (a secret field, a secret type), never by guessing from key names.
//
// - a record with fieldList() (FieldList.h) or jsonFields() (Models/Json.h) prints its fields in
//   declaration order;
// - a variant prints its case name, then the alternative's fields;
// - optionals, containers, maps, smart pointers, enumerations (text raw values or a toString),
//   texts, numbers, booleans, dates, URLs and JSON print as themselves.
namespace describing {

// A record may offer both; forEachField then uses fieldList.
template <class T>
concept HasFieldList = requires { T::fieldList(); };
template <class T>
concept HasJsonFields = requires { T::jsonFields(); };
template <class T>
concept Described = HasFieldList<T> || HasJsonFields<T>;

// Calls fn(name, secret, member) for each declared field of `value`, in declaration order.
template <Described T, class Fn>
void forEachField(const T& value, Fn&& fn)
{
    // The comma fold calls fn once per field, left to right, so output keeps declaration order.
    // Here the secret flag comes from the field itself; for JSON fields it comes from
    // json::isSecretField.
    if constexpr (HasFieldList<T>) {
        T::fieldList().apply(
            [&](const auto&... f) { (fn(QString::fromUtf8(f.name), f.secret, value.*(f.member)), ...); });
    } else {
        T::jsonFields().apply([&](const auto&... f) {
            (fn(QString(f.key), json::isSecretField<std::decay_t<decltype(f)>>, value.*(f.member)), ...);
        });
    }
}

// Calls fn(name, secret, a.member, b.member) for each declared field, in declaration order.
template <Described T, class Fn>
void forEachFieldPair(const T& a, const T& b, Fn&& fn)
{
    if constexpr (HasFieldList<T>) {
        T::fieldList().apply(
            [&](const auto&... f) { (fn(QString::fromUtf8(f.name), f.secret, a.*(f.member), b.*(f.member)), ...); });
    } else {
        T::jsonFields().apply([&](const auto&... f) {
            (fn(QString(f.key), json::isSecretField<std::decay_t<decltype(f)>>, a.*(f.member), b.*(f.member)), ...);
        });
    }
}

// Matches std and Qt associative containers through their key_type and mapped_type.
template <class T>
concept MapLike = requires(const T& m) {
    typename T::key_type;
    typename T::mapped_type;
    m.begin();
    m.end();
};
// Qt maps iterate over values only, so key and value come from keyValueBegin instead.
template <class T>
concept QtMapLike = MapLike<T> && requires(const T& m) { m.keyValueBegin(); };
template <class T>
concept RangeLike = requires(const T& r) {
    r.begin();
    r.end();
};
// Fits smart pointers: get(), dereference and a null test.
template <class T>
concept PointerLike = requires(const T& p) {
    p.get();
    *p;
    bool(p);
};

// Escapes quotes, backslashes and three control characters; for example a"b becomes "a\"b" with
// the surrounding quotes.
inline QString quoted(const QString& text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\') + c;
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else
            out += c;
    }
    return out + QLatin1Char('"');
}

} // namespace describing

// Declared ahead because describeCase calls it and it calls describeCase.
template <class V>
QString describeValue(const V& value);

namespace describing {

// One case of a variant or an action: its case name, then its payload's fields.
template <class A>
QString describeCase(const A& alternative)
{
    // An empty struct prints just its name, a described payload prints the name followed by its
    // {fields}, and a QString payload prints the name then ("text").
    const QString name = caseNameOf<A>();
    if constexpr (std::is_empty_v<A>)
        return name;
    else if constexpr (Described<A>)
        return name + describeValue(alternative);
    else if constexpr (std::is_class_v<A> && !std::is_same_v<A, QString> && !RangeLike<A>)
        return name; // a payload without declared fields
    else
        return name + QLatin1Char('(') + describeValue(alternative) + QLatin1Char(')');
}

} // namespace describing

template <class V>
QString describeValue(const V& value)
{
    using namespace describing;
    // Branch order matters. A secret type is redacted before any other rule, a declared record
    // prints its fields even when it also has a custom toJson, and bool is tested before the
    // arithmetic branch it also belongs to.
    if constexpr (SecretType<V>) {
        return QString::fromLatin1(redactedText);
    } else if constexpr (IsVariant<V>::value) {
        return std::visit([](const auto& alternative) { return describeCase(alternative); }, value);
    } else if constexpr (Described<V>) {
        QStringList parts;
        forEachField(value, [&](const QString& name, bool secret, const auto& member) {
            // A field marked secret is redacted without describing its member at all.
            parts << name + QStringLiteral(": ")
                         + (secret ? QString::fromLatin1(redactedText) : describeValue(member));
        });
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    } else if constexpr (json::HasCustomToJson<V>) {
        return QString::fromUtf8(json::serialize(V::toJson(value)));
    } else if constexpr (json::IsOptional<V>::value) {
        return value ? describeValue(*value) : QStringLiteral("none");
    } else if constexpr (std::is_same_v<V, QString>) {
        return quoted(value);
    } else if constexpr (std::is_same_v<V, bool>) {
        return value ? QStringLiteral("true") : QStringLiteral("false");
    } else if constexpr (std::is_arithmetic_v<V>) {
        return QString::number(value);
    } else if constexpr (std::is_enum_v<V>) {
        // Named enumerations print their JSON name. Otherwise a toString found for the type is
        // used, e.g. PasswordStatus::saving gives "saving"; failing both, the underlying number
        // prints.
        if constexpr (json::NamedEnum<V>)
            return json::toString(value);
        else if constexpr (requires { { toString(value) } -> std::convertible_to<QString>; })
            return toString(value);
        else
            return QString::number(static_cast<long long>(value));
    } else if constexpr (std::is_same_v<V, QDateTime>) {
        // Converted to UTC so the same instant always prints the same way.
        return value.isValid() ? value.toUTC().toString(Qt::ISODateWithMs) : QStringLiteral("invalid date");
    } else if constexpr (std::is_same_v<V, QUrl>) {
        return quoted(value.toString(QUrl::RemovePassword));
    } else if constexpr (std::is_same_v<V, QByteArray>) {
        // Only the length prints, e.g. "<12 bytes>", never the content.
        return QStringLiteral("<%1 bytes>").arg(value.size());
    } else if constexpr (std::is_same_v<V, QJsonValue> || std::is_same_v<V, QJsonObject>
                         || std::is_same_v<V, QJsonArray>) {
        return QString::fromUtf8(json::serialize(QJsonValue(value)));
    } else if constexpr (PointerLike<V>) {
        // A null pointer prints "null"; otherwise the pointee prints as if it were the value
        // itself.
        return value ? describeValue(*value) : QStringLiteral("null");
    } else if constexpr (QtMapLike<V>) {
        QStringList parts;
        for (auto it = value.keyValueBegin(); it != value.keyValueEnd(); ++it)
            parts << describeValue(it->first) + QStringLiteral(": ") + describeValue(it->second);
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    } else if constexpr (MapLike<V>) {
        QStringList parts;
        // std maps yield key/value pairs, unpacked here.
        for (const auto& [key, element] : value)
            parts << describeValue(key) + QStringLiteral(": ") + describeValue(element);
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    } else if constexpr (RangeLike<V>) {
        QStringList parts;
        for (const auto& element : value)
            parts << describeValue(element);
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    } else if constexpr (std::is_empty_v<V>) {
        return caseNameOf<V>();
    } else {
        return QStringLiteral("(%1 without a description)").arg(caseNameOf<V>());
    }
}
