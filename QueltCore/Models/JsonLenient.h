#pragma once

// Lenient decoding, for values a model wrote rather than a program (the arguments a model gave a
// tool): decode what fits, and let what does not fit be absent instead of failing the record.
//
// - an optional field whose value is missing or does not decode is absent;
// - a required field whose value is missing or does not decode keeps its default (its fallback
//   for a json::fieldOr, else the record's own default value: an empty text, false, an empty list);
// - a list keeps the elements that decode and drops the others; a map likewise;
// - the value itself must still have the record's shape (an object for a record, an array for a
//   list): otherwise it fails, and a json::OrAbsent field holding it becomes absent.
// Records, lists and maps are lenient all the way down; scalars and types with their own coding
// (or a field with its own codec) decode as usual, their failure making them absent.
//
// Encoding is the strict encoding of the type: what was kept is written as usual.

#include "Json.h"

namespace json {

template <class T, class = void>
struct Lenient {
    static T decode(const QJsonValue& v, Path& path) { return Codec<T>::decode(v, path); }
};

template <class T>
struct Lenient<std::vector<T>> {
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
                continue;
            try {
                out.push_back(Lenient<T>::decode(element, path));
            } catch (const DecodingError&) {
            }
        }
        return out;
    }
};

template <class T>
struct Lenient<std::map<QString, T>> {
    static std::map<QString, T> decode(const QJsonValue& v, Path& path)
    {
        if (!v.isObject())
            failType(path, "an object");
        const QJsonObject object = v.toObject();
        std::map<QString, T> out;
        for (auto it = object.begin(); it != object.end(); ++it) {
            PathScope scope(path, it.key());
            try {
                out.emplace(it.key(), Lenient<T>::decode(it.value(), path));
            } catch (const DecodingError&) {
            }
        }
        return out;
    }
};

// The codec a lenient decoder uses for one field: the lenient form of the field's type, unless the
// field names a codec of its own.
template <class Member>
struct FieldValue {
    using type = Member;
};
template <class T>
struct FieldValue<std::optional<T>> {
    using type = T;
};

template <class Member, class FieldCodec>
struct LenientFieldCodec {
    using Inner = typename FieldValue<Member>::type;
    static auto decode(const QJsonValue& v, Path& path)
    {
        if constexpr (std::is_same_v<FieldCodec, Codec<Inner>>)
            return Lenient<Inner>::decode(v, path);
        else
            return FieldCodec::decode(v, path);
    }
};

template <class Owner, class Member, class FieldCodec>
void decodeFieldLeniently(const QJsonObject& object, Owner& out, const Field<Owner, Member, FieldCodec>& f, Path& path)
{
    const auto it = object.constFind(f.key);
    if (it == object.constEnd() || it->isNull()) {
        if (f.fallback)
            out.*(f.member) = *f.fallback;
        return;
    }
    PathScope scope(path, f.key);
    try {
        out.*(f.member) = LenientFieldCodec<Member, FieldCodec>::decode(*it, path);
    } catch (const DecodingError&) {
        if constexpr (IsOptional<Member>::value)
            out.*(f.member) = std::nullopt;
        else if (f.fallback)
            out.*(f.member) = *f.fallback;
    }
}

// A record decoded field by field, each on its own; starts from the record's default value.
template <Record T>
T decodeFieldsLeniently(const QJsonValue& v, Path& path)
{
    if (!v.isObject())
        failType(path, "an object");
    const QJsonObject object = v.toObject();
    T out{};
    T::jsonFields().apply([&](const auto&... f) { (decodeFieldLeniently(object, out, f, path), ...); });
    return out;
}

template <Record T>
    requires(!HasCustomFromJson<T>)
struct Lenient<T> {
    static T decode(const QJsonValue& v, Path& path) { return decodeFieldsLeniently<T>(v, path); }
};

// A field codec: the lenient form of T, or absent when even that fails (a value of another shape).
template <class T>
struct OrAbsent {
    static std::optional<T> decode(const QJsonValue& v, Path& path)
    {
        try {
            return Lenient<T>::decode(v, path);
        } catch (const DecodingError&) {
            return std::nullopt;
        }
    }
    static QJsonValue encode(const T& v) { return Codec<T>::encode(v); }
};

} // namespace json
