/*
 * Gives googletest PrintTo overloads so failed comparisons show values readably: QStrings as
 * quoted text, JSON records and vectors of them as serialized JSON, AnyCodable as its text, and a
 * SidecarEvent as a one-line summary of its fields. It also holds decode helpers: decodeText
 * returns the record and lets a DecodingError propagate, failurePath turns that error into its key
 * path, and decodes reports whether decoding succeeded.
 */
#pragma once

// Readable failure output for the engine records: texts as text, records as their JSON.

#include "Models/AnyCodable.h"
#include "Models/Json.h"
#include "Models/SidecarEvent.h"

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// A type prints as JSON when it is a json::Record or has its own toJson.
template <class T>
concept PrintableRecord = json::Record<T> || json::HasCustomToJson<T>;

template <PrintableRecord T>
void PrintTo(const T& value, std::ostream* out)
{
    *out << json::serialize(json::toJson(value)).toStdString();
}

template <PrintableRecord T>
void PrintTo(const std::vector<T>& values, std::ostream* out)
{
    *out << json::serialize(json::toJson(values)).toStdString();
}

inline void PrintTo(const AnyCodable& value, std::ostream* out)
{
    *out << (value.value ? value.value->toStdString() : std::string("(no value)"));
}

inline void PrintTo(const SidecarEvent& event, std::ostream* out)
{
    const auto& p = event.properties;
    // An optional text prints quoted, or as a dash when absent; record does the same for optional
    // records, serialized.
    auto text = [](const std::optional<QString>& v) { return v ? '"' + v->toStdString() + '"' : std::string("-"); };
    auto record = [](const auto& v) { return v ? json::serialize(json::toJson(*v)).toStdString() : std::string("-"); };
    *out << "{type " << event.type.toStdString() << ", directory " << text(event.directory) << ", sessionID "
         << text(p.sessionID) << ", messageID " << text(p.messageID) << ", partID " << text(p.partID) << ", field "
         << text(p.field) << ", delta " << text(p.delta) << ", info " << record(p.info) << ", part " << record(p.part)
         << ", error " << record(p.error) << ", status " << record(p.status) << ", permission "
         << (p.permission ? p.permission->id.toStdString() + "/" + p.permission->permission.toStdString() : "-")
         << ", requestID " << text(p.requestID) << ", reply " << text(p.reply) << "}";
}

// Decodes a record from JSON text; failures propagate as json::DecodingError.
template <class T>
T decodeText(const char* text)
{
    return json::decode<T>(QByteArray(text));
}

// The key path of the failure of decoding `text` as T, or "(decoded)" when it succeeds.
template <class T>
QString failurePath(const char* text)
{
    // Only json::DecodingError is caught; any other exception propagates to the caller.
    try {
        json::decode<T>(QByteArray(text));
    } catch (const json::DecodingError& error) {
        return error.path();
    }
    return QStringLiteral("(decoded)");
}

template <class T>
bool decodes(const char* text)
{
    // True exactly when failurePath found no error.
    return failurePath<T>(text) == QLatin1StringView("(decoded)");
}
