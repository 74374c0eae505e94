#pragma once

#include "Models/Json.h"

#include <QDateTime>
#include <QUrl>

#include <optional>

// One chat session as callers of the local SQLite store see it.
struct LocalSessionSnapshot {
    QString id;
    QString title;
    std::optional<QUrl> lastRuntimeURL;
    QDateTime updatedAt;

    bool operator==(const LocalSessionSnapshot&) const = default;
};

// The draft of one session.
struct LocalDraftSnapshot {
    QString sessionID;
    QString text;
    QDateTime updatedAt;

    bool operator==(const LocalDraftSnapshot&) const = default;
};

// A row of "local_session". The URL is kept as its encoded text; NULL when absent.
struct LocalSessionRecord {
    enum class Columns { id, title, lastRuntimeURL, updatedAt };

    QString id;
    QString title;
    std::optional<QString> lastRuntimeURL;
    QDateTime updatedAt;

    bool operator==(const LocalSessionRecord&) const = default;

    static LocalSessionRecord from(const LocalSessionSnapshot& snapshot);
    // A URL text that does not parse reads back as absent.
    LocalSessionSnapshot snapshot() const;
};

// A row of "local_draft".
struct LocalDraftRecord {
    enum class Columns { sessionID, text, updatedAt };

    QString sessionID;
    QString text;
    QDateTime updatedAt;

    bool operator==(const LocalDraftRecord&) const = default;

    static LocalDraftRecord from(const LocalDraftSnapshot& snapshot);
    LocalDraftSnapshot snapshot() const;
};

template <>
struct json::EnumNames<LocalSessionRecord::Columns> {
    using C = LocalSessionRecord::Columns;
    static constexpr std::array<std::pair<C, std::string_view>, 4> table{{
        {C::id, "id"},
        {C::title, "title"},
        {C::lastRuntimeURL, "last_runtime_url"},
        {C::updatedAt, "updated_at"},
    }};
};

template <>
struct json::EnumNames<LocalDraftRecord::Columns> {
    using C = LocalDraftRecord::Columns;
    static constexpr std::array<std::pair<C, std::string_view>, 3> table{{
        {C::sessionID, "session_id"},
        {C::text, "text"},
        {C::updatedAt, "updated_at"},
    }};
};

// Dates in the database: "yyyy-MM-dd HH:mm:ss.SSS" in UTC, which sorts in time order.
namespace localStateDate {
QString format(const QDateTime& date);
// Nothing for text of any other form.
std::optional<QDateTime> parse(const QString& text);
} // namespace localStateDate
