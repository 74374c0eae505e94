#pragma once

#include "FieldSet.h"

// The shared JSON coding of every record of the app, engine and cloud alike.
//
// A record declares its fields once:
//
//   struct OCTime {
//       double created = 0;
//       std::optional<double> completed;
//       bool operator==(const OCTime&) const = default;
//       static auto jsonFields() {
//           return FieldSet{json::field("created", &OCTime::created),
//                             json::field("completed", &OCTime::completed)};
//       }
//   };
//
// (followed by QUELT_JSON_EXTERN_RECORD(OCTime); and compiled once with QUELT_JSON_RECORD, below)
// and json::decode<OCTime>(bytes) / json::encode(value) do the rest:
// - a non-optional field is required: a missing key or a null fails;
// - an optional field is empty when its key is missing or null;
// - a present value of the wrong JSON type fails, it never becomes an absence;
// - the first failure throws json::DecodingError naming the key path, never the value;
// - members not declared are ignored; encoding writes required fields always,
//   optional ones only when present, and never writes null: a number that is not finite or an
//   unset date throws json::EncodingError naming the key path instead.
//
// A type with its own rules provides `static T fromJson(const QJsonValue&, json::Path&)` and/or
// `static QJsonValue toJson(const T&)`; a single field can take another codec with json::fieldWith.
// Enumerations with text raw values specialize json::EnumNames (see below).

#include "JsonPath.h"
#include "Rfc3339.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrl>

#include <array>
#include <concepts>
#include <cmath>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace json {

// ---- enumerations with text raw values ------------------------------------------------------

// Specialize with `static constexpr std::array<std::pair<E, std::string_view>, N> table{...}`
// listing every case in declaration order with its raw value.
template <class E>
struct EnumNames;

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires { EnumNames<E>::table; };

template <NamedEnum E>
QString toString(E value)
{
    for (const auto& [candidate, raw] : EnumNames<E>::table)
        if (candidate == value)
            return QString::fromUtf8(raw.data(), qsizetype(raw.size()));
    return {};
}

// Exact match: letter case counts and nothing is trimmed.
template <NamedEnum E>
std::optional<E> fromString(QStringView text)
{
    for (const auto& [candidate, raw] : EnumNames<E>::table)
        if (text == QLatin1StringView(raw.data(), qsizetype(raw.size())))
            return candidate;
    return std::nullopt;
}

template <NamedEnum E>
constexpr auto allCases()
{
    std::array<E, EnumNames<E>::table.size()> cases{};
    for (std::size_t i = 0; i < cases.size(); ++i)
        cases[i] = EnumNames<E>::table[i].first;
    return cases;
}

// ---- codecs ---------------------------------------------------------------------------------

template <class T, class = void>
struct Codec;

template <class T>
concept HasCustomFromJson = requires(const QJsonValue& v, Path& p) {
    { T::fromJson(v, p) } -> std::same_as<T>;
};
template <class T>
concept HasCustomToJson = requires(const T& t) {
    { T::toJson(t) } -> std::convertible_to<QJsonValue>;
};
template <class T>
concept Record = requires { T::jsonFields(); };

QString typeName(const QJsonValue& value);
[[noreturn]] void failType(const Path& path, const char* expected);

template <>
struct Codec<QString> {
    static QString decode(const QJsonValue& v, Path& path)
    {
        if (!v.isString())
            failType(path, "a string");
        return v.toString();
    }
    static QJsonValue encode(const QString& v) { return v; }
};

template <>
struct Codec<bool> {
    static bool decode(const QJsonValue& v, Path& path)
    {
        if (!v.isBool())
            failType(path, "a Boolean");
        return v.toBool();
    }
    static QJsonValue encode(bool v) { return v; }
};

template <>
struct Codec<double> {
    static double decode(const QJsonValue& v, Path& path)
    {
        if (!v.isDouble())
            failType(path, "a number");
        return v.toDouble();
    }
    static QJsonValue encode(double v)
    {
        // Qt would write null for it.
        if (!std::isfinite(v))
            throw EncodingError(QStringLiteral("$"), QStringLiteral("a number that is not finite cannot be written"));
        return v;
    }
};

// Integers must be integral JSON numbers within 64 signed bits; Qt keeps them exact.
qint64 decodeInteger(const QJsonValue& v, Path& path);

template <>
struct Codec<qint64> {
    static qint64 decode(const QJsonValue& v, Path& path) { return decodeInteger(v, path); }
    static QJsonValue encode(qint64 v) { return v; }
};

template <>
struct Codec<int> {
    static int decode(const QJsonValue& v, Path& path)
    {
        const qint64 wide = decodeInteger(v, path);
        if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max())
            fail(path, QStringLiteral("expected a 32-bit integer"));
        return int(wide);
    }
    static QJsonValue encode(int v) { return v; }
};

// Free-form JSON, kept as it came.
template <>
struct Codec<QJsonValue> {
    static QJsonValue decode(const QJsonValue& v, Path&) { return v; }
    static QJsonValue encode(const QJsonValue& v) { return v; }
};

template <>
struct Codec<QJsonObject> {
    static QJsonObject decode(const QJsonValue& v, Path& path)
    {
        if (!v.isObject())
            failType(path, "an object");
        return v.toObject();
    }
    static QJsonValue encode(const QJsonObject& v) { return v; }
};

// Dates travel as RFC 3339 text; written in UTC with milliseconds and "Z".
template <>
struct Codec<QDateTime> {
    static QDateTime decode(const QJsonValue& v, Path& path)
    {
        if (!v.isString())
            failType(path, "a date string");
        const QString text = v.toString();
        auto date = rfc3339::parse(text);
        if (!date)
            fail(path, QStringLiteral("Invalid ISO-8601 date: ") + text);
        return *date;
    }
    static QJsonValue encode(const QDateTime& v)
    {
        // It would be written as the empty text, which no reader takes for a date.
        if (!v.isValid())
            throw EncodingError(QStringLiteral("$"), QStringLiteral("an unset date cannot be written"));
        return rfc3339::format(v);
    }
};

// A URL must be a string that forms a URL; written as its absolute text.
template <>
struct Codec<QUrl> {
    static QUrl decode(const QJsonValue& v, Path& path);
    static QJsonValue encode(const QUrl& v) { return QString::fromUtf8(v.toEncoded()); }
};

// A URL that is only shown or offered as a link (a picture, a server's address): read tolerantly,
// since a malformed one must not fail the record around it. Spaces and other characters a strict
// reading refuses are percent-encoded; a value that still forms no URL, or is no string, reads as
// absent. For optional fields (json::fieldWith<json::DisplayURL>); written as any URL is.
struct DisplayURL {
    static std::optional<QUrl> decode(const QJsonValue& v, Path& path);
    static QJsonValue encode(const QUrl& v) { return Codec<QUrl>::encode(v); }
};

template <NamedEnum E>
struct Codec<E> {
    static E decode(const QJsonValue& v, Path& path)
    {
        if (!v.isString())
            failType(path, "a string");
        auto value = fromString<E>(v.toString());
        if (!value)
            fail(path, QStringLiteral("unknown enumeration value"));
        return *value;
    }
    static QJsonValue encode(E v) { return toString(v); }
};

template <class T>
struct Codec<std::vector<T>> {
    static std::vector<T> decode(const QJsonValue& v, Path& path)
    {
        if (!v.isArray())
            failType(path, "an array");
        const QJsonArray array = v.toArray();
        std::vector<T> out;
        out.reserve(std::size_t(array.size()));
        for (qsizetype i = 0; i < array.size(); ++i) {
            PathScope scope(path, i);
            const QJsonValue element = array.at(i);
            if (element.isNull() && !std::is_same_v<T, QJsonValue>)
                failType(path, "a value, not null");
            out.push_back(Codec<T>::decode(element, path));
        }
        return out;
    }
    static QJsonValue encode(const std::vector<T>& v)
    {
        QJsonArray array;
        for (std::size_t i = 0; i < v.size(); ++i) {
            try {
                array.append(Codec<T>::encode(v[i]));
            } catch (const EncodingError& error) {
                throw error.within(QLatin1Char('[') + QString::number(i) + QLatin1Char(']'));
            }
        }
        return array;
    }
};

template <class T>
struct Codec<std::map<QString, T>> {
    static std::map<QString, T> decode(const QJsonValue& v, Path& path)
    {
        if (!v.isObject())
            failType(path, "an object");
        const QJsonObject object = v.toObject();
        std::map<QString, T> out;
        for (auto it = object.begin(); it != object.end(); ++it) {
            PathScope scope(path, it.key());
            out.emplace(it.key(), Codec<T>::decode(it.value(), path));
        }
        return out;
    }
    static QJsonValue encode(const std::map<QString, T>& v)
    {
        QJsonObject object;
        for (const auto& [key, value] : v) {
            try {
                object.insert(key, Codec<T>::encode(value));
            } catch (const EncodingError& error) {
                throw error.within(QLatin1Char('.') + key);
            }
        }
        return object;
    }
};

// A type's own coding takes precedence over its field list.
template <class T>
    requires(HasCustomFromJson<T> || HasCustomToJson<T> || Record<T>)
struct Codec<T> {
    static T decode(const QJsonValue& v, Path& path);
    // Only types that can be written: a decode-only type is not Encodable.
    static QJsonValue encode(const T& v)
        requires(HasCustomToJson<T> || Record<T>);
};

// ---- fields ---------------------------------------------------------------------------------

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {
    using Inner = T;
};

enum class Presence { Required, Optional, Defaulted };

template <class Owner, class Member, class FieldCodec>
struct Field {
    QLatin1StringView key;
    Member Owner::*member;
    std::optional<Member> fallback; // for Defaulted: the value of a missing or null key
    Presence presence;
};

template <class Owner, class Member>
constexpr auto field(const char* key, Member Owner::*member)
{
    if constexpr (IsOptional<Member>::value) {
        using Inner = typename IsOptional<Member>::Inner;
        return Field<Owner, Member, Codec<Inner>>{QLatin1StringView(key), member, std::nullopt, Presence::Optional};
    } else {
        return Field<Owner, Member, Codec<Member>>{QLatin1StringView(key), member, std::nullopt, Presence::Required};
    }
}

// A field decoded and encoded by another codec than its type's (for one field's own rules).
template <class FieldCodec, class Owner, class Member>
constexpr auto fieldWith(const char* key, Member Owner::*member)
{
    constexpr Presence presence = IsOptional<Member>::value ? Presence::Optional : Presence::Required;
    return Field<Owner, Member, FieldCodec>{QLatin1StringView(key), member, std::nullopt, presence};
}

// A required field that takes `fallback` when its key is missing or null; encoded as required.
template <class Owner, class Member>
auto fieldOr(const char* key, Member Owner::*member, Member fallback)
{
    return Field<Owner, Member, Codec<Member>>{QLatin1StringView(key), member, std::move(fallback), Presence::Defaulted};
}

template <class Owner, class Member, class FieldCodec>
void decodeField(const QJsonObject& object, Owner& out, const Field<Owner, Member, FieldCodec>& f, Path& path)
{
    const auto it = object.constFind(f.key);
    const bool missing = it == object.constEnd() || it->isNull();
    PathScope scope(path, f.key);
    if constexpr (IsOptional<Member>::value) {
        if (missing)
            out.*(f.member) = std::nullopt;
        else
            out.*(f.member) = FieldCodec::decode(*it, path);
    } else {
        if (missing) {
            if (f.presence == Presence::Defaulted) {
                out.*(f.member) = *f.fallback;
                return;
            }
            if (it == object.constEnd())
                fail(path, QStringLiteral("missing required key"));
            fail(path, QStringLiteral("required value is null"));
        }
        out.*(f.member) = FieldCodec::decode(*it, path);
    }
}

template <class Owner, class Member, class FieldCodec>
void encodeField(QJsonObject& object, const Owner& in, const Field<Owner, Member, FieldCodec>& f)
{
    const Member& value = in.*(f.member);
    try {
        if constexpr (IsOptional<Member>::value) {
            if (value)
                object.insert(f.key, FieldCodec::encode(*value));
        } else {
            object.insert(f.key, FieldCodec::encode(value));
        }
    } catch (const EncodingError& error) {
        throw error.within(QStringLiteral(".") + f.key);
    }
}

// Decodes and encodes a record through its declared fields, in declaration order.
template <Record T>
T decodeFields(const QJsonValue& v, Path& path)
{
    if (!v.isObject())
        failType(path, "an object");
    const QJsonObject object = v.toObject();
    T out{};
    T::jsonFields().apply([&](const auto&... f) { (decodeField(object, out, f, path), ...); });
    return out;
}

template <Record T>
QJsonObject encodeFields(const T& v)
{
    QJsonObject object;
    T::jsonFields().apply([&](const auto&... f) { (encodeField(object, v, f), ...); });
    return object;
}

// A record's field-by-field coding is the largest instantiation here, and every unit that reads or
// writes the record would compile its own copy. The record's header therefore declares it with
// QUELT_JSON_EXTERN_RECORD(T), after the record, and one source file of the core compiles it with
// QUELT_JSON_RECORD(T); other units call that one copy.
#define QUELT_JSON_EXTERN_RECORD(T)                                                                  \
    extern template T json::decodeFields<T>(const QJsonValue&, json::Path&);                         \
    extern template QJsonObject json::encodeFields<T>(const T&)
#define QUELT_JSON_RECORD(T)                                                                         \
    template T json::decodeFields<T>(const QJsonValue&, json::Path&);                                \
    template QJsonObject json::encodeFields<T>(const T&)

template <class T>
    requires(HasCustomFromJson<T> || HasCustomToJson<T> || Record<T>)
T Codec<T>::decode(const QJsonValue& v, Path& path)
{
    if constexpr (HasCustomFromJson<T>)
        return T::fromJson(v, path);
    else
        return decodeFields<T>(v, path);
}

template <class T>
    requires(HasCustomFromJson<T> || HasCustomToJson<T> || Record<T>)
QJsonValue Codec<T>::encode(const T& v)
    requires(HasCustomToJson<T> || Record<T>)
{
    if constexpr (HasCustomToJson<T>)
        return T::toJson(v);
    else
        return encodeFields<T>(v);
}

// ---- documents ------------------------------------------------------------------------------

// Parses any JSON text, top-level scalars included; a syntax error fails at "$".
QJsonValue parse(const QByteArray& bytes);

template <class T>
T decodeValue(const QJsonValue& value)
{
    Path path;
    if (value.isNull() || value.isUndefined())
        fail(path, QStringLiteral("required value is null"));
    return Codec<T>::decode(value, path);
}

template <class T>
T decode(const QByteArray& bytes)
{
    return decodeValue<T>(parse(bytes));
}

template <class T>
concept Encodable = requires(const T& value) { Codec<T>::encode(value); };

template <Encodable T>
QJsonValue toJson(const T& value)
{
    return Codec<T>::encode(value);
}

// Compact JSON text of a value.
QByteArray serialize(const QJsonValue& value);

template <Encodable T>
QByteArray encode(const T& value)
{
    return serialize(Codec<T>::encode(value));
}

} // namespace json
