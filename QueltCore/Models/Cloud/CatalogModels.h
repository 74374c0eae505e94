/*
 * Declares the records that hold a user's deployed-application catalog, as plain structs read and
 * written through their `jsonFields()` lists. `CatalogEnvelope` sits at the top: it holds the
 * entries, the service's per-state counts, one operations view per entry, the optional health and
 * load totals, and the archived count. `CatalogEntry`, `CatalogOverviewItem` and the status panel
 * can each carry a `CatalogMetrics`. The three enums reach the wire through `EnumNames` tables
 * that map each value to its hyphenated string. Each struct's `==` is defaulted, so it compares
 * every member.
 */
#pragma once

// The catalog of applications the user has deployed onto their servers, as one envelope with
// per-state counts, an operations overview and averaged load figures.

#include "Models/Json.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

// The C++ names are camelCase, but the wire uses the hyphenated strings in the table below, so
// renaming an enumerator leaves the JSON unchanged.
enum class CatalogEntryType { webApp, api, bot, agent, staticSite, cronJob };

template <>
struct json::EnumNames<CatalogEntryType> {
    // The array size must equal the number of rows. A new enumerator needs both a row here and a
    // larger size.
    static constexpr std::array<std::pair<CatalogEntryType, std::string_view>, 6> table{{
        {CatalogEntryType::webApp, "web-app"},
        {CatalogEntryType::api, "api"},
        {CatalogEntryType::bot, "bot"},
        {CatalogEntryType::agent, "agent"},
        {CatalogEntryType::staticSite, "static-site"},
        {CatalogEntryType::cronJob, "cron-job"},
    }};
};

// These four states match the four per-state counts in `CatalogSummary`, so a new state would have
// no count there.
enum class CatalogEntryStatus { running, stopped, error, deploying };

template <>
struct json::EnumNames<CatalogEntryStatus> {
    static constexpr std::array<std::pair<CatalogEntryStatus, std::string_view>, 4> table{{
        {CatalogEntryStatus::running, "running"},
        {CatalogEntryStatus::stopped, "stopped"},
        {CatalogEntryStatus::error, "error"},
        {CatalogEntryStatus::deploying, "deploying"},
    }};
};

// These four values match the four health counts in `CatalogOperations`.
enum class CatalogHealthStatus { healthy, degraded, down, unknown };

template <>
struct json::EnumNames<CatalogHealthStatus> {
    static constexpr std::array<std::pair<CatalogHealthStatus, std::string_view>, 4> table{{
        {CatalogHealthStatus::healthy, "healthy"},
        {CatalogHealthStatus::degraded, "degraded"},
        {CatalogHealthStatus::down, "down"},
        {CatalogHealthStatus::unknown, "unknown"},
    }};
};

// Load figures of one deployed application, carried exactly as the service sends them.
struct CatalogMetrics {
    double cpu = 0;
    double ram = 0;
    double disk = 0;
    double uptime = 0;
    double responseTime = 0;

    // The defaulted comparison compares the doubles exactly, so two snapshots that differ only by
    // rounding are unequal.
    bool operator==(const CatalogMetrics&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("cpu", &CatalogMetrics::cpu),
            json::field("ram", &CatalogMetrics::ram),
            json::field("disk", &CatalogMetrics::disk),
            json::field("uptime", &CatalogMetrics::uptime),
            json::field("responseTime", &CatalogMetrics::responseTime),
        };
    }
};

// One deployed application; identified by `id`.
struct CatalogEntry {
    QString id;
    QString name;
    // The `{}` initializers set `type` to `webApp` and `status` to `running`, the first
    // enumerators, until decoding overwrites them.
    CatalogEntryType type{};
    CatalogEntryStatus status{};
    // Shown and offered as links only: a malformed one reads as absent.
    std::optional<QUrl> url;
    QString serverId;
    QString stackDetected;
    QDateTime lastDeployAt;
    // This is also decoded with `DisplayURL`, so a malformed health-check link reads as absent,
    // just as `url` does.
    std::optional<QUrl> healthCheckUrl;
    // Defaults to `healthy`, the first enumerator, not to `unknown`.
    CatalogHealthStatus healthStatus{};
    std::optional<QString> description;
    std::vector<QString> tags;
    std::optional<CatalogMetrics> metrics;
    std::optional<QDateTime> archivedAt;
    std::optional<QString> workspaceId;
    std::optional<QString> sessionId;

    // Each of the sixteen members has exactly one key in `jsonFields()`, and equality compares all
    // of them.
    bool operator==(const CatalogEntry&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("id", &CatalogEntry::id),
            json::field("name", &CatalogEntry::name),
            json::field("type", &CatalogEntry::type),
            json::field("status", &CatalogEntry::status),
            json::fieldWith<json::DisplayURL>("url", &CatalogEntry::url),
            json::field("serverId", &CatalogEntry::serverId),
            json::field("stackDetected", &CatalogEntry::stackDetected),
            json::field("lastDeployAt", &CatalogEntry::lastDeployAt),
            json::fieldWith<json::DisplayURL>("healthCheckUrl", &CatalogEntry::healthCheckUrl),
            json::field("healthStatus", &CatalogEntry::healthStatus),
            json::field("description", &CatalogEntry::description),
            json::field("tags", &CatalogEntry::tags),
            json::field("metrics", &CatalogEntry::metrics),
            json::field("archivedAt", &CatalogEntry::archivedAt),
            json::field("workspaceId", &CatalogEntry::workspaceId),
            json::field("sessionId", &CatalogEntry::sessionId),
        };
    }
};

// Entries in all and per run state, as the service counts them.
struct CatalogSummary {
    // `total` is taken as sent. Nothing here checks it against the sum of the four states or
    // against the number of entries.
    qint64 total = 0;
    qint64 running = 0;
    qint64 stopped = 0;
    qint64 error = 0;
    qint64 deploying = 0;

    bool operator==(const CatalogSummary&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("total", &CatalogSummary::total),
            json::field("running", &CatalogSummary::running),
            json::field("stopped", &CatalogSummary::stopped),
            json::field("error", &CatalogSummary::error),
            json::field("deploying", &CatalogSummary::deploying),
        };
    }
};

// The operations view of one entry; identified by `entryId`.
struct CatalogOverviewItem {
    // Holds the same fields as the status panel in the action models, except for that panel's log
    // lines.
    QString entryId;
    QString serverId;
    std::optional<QUrl> serverLink; // links are shown only: a malformed one reads as absent
    // The member is spelled `healthCheckURL`, but its key is `healthCheckUrl`. The key string
    // alone fixes the wire name, so renaming the member changes nothing on the wire.
    std::optional<QUrl> healthCheckURL;
    QDateTime lastDeployAt;
    std::optional<QString> lastDeployMessage;
    QString quickStatus;
    std::vector<QString> services;
    std::optional<CatalogMetrics> metrics;

    bool operator==(const CatalogOverviewItem&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("entryId", &CatalogOverviewItem::entryId),
            json::field("serverId", &CatalogOverviewItem::serverId),
            json::fieldWith<json::DisplayURL>("serverLink", &CatalogOverviewItem::serverLink),
            json::fieldWith<json::DisplayURL>("healthCheckUrl", &CatalogOverviewItem::healthCheckURL),
            json::field("lastDeployAt", &CatalogOverviewItem::lastDeployAt),
            json::field("lastDeployMessage", &CatalogOverviewItem::lastDeployMessage),
            json::field("quickStatus", &CatalogOverviewItem::quickStatus),
            json::field("services", &CatalogOverviewItem::services),
            json::field("metrics", &CatalogOverviewItem::metrics),
        };
    }
};

// Health counts and averaged load figures of the whole catalog.
struct CatalogOperations {
    qint64 healthy = 0;
    qint64 degraded = 0;
    qint64 down = 0;
    qint64 unknown = 0;
    // The four averages use the keys `averageCpu`, `averageRam`, `averageDisk` and
    // `averageResponseTime`, so the acronym capitals here do not reach the JSON.
    double averageCPU = 0;
    double averageRAM = 0;
    double averageDisk = 0;
    double averageResponseTime = 0;
    double totalUptime = 0;

    bool operator==(const CatalogOperations&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("healthy", &CatalogOperations::healthy),
            json::field("degraded", &CatalogOperations::degraded),
            json::field("down", &CatalogOperations::down),
            json::field("unknown", &CatalogOperations::unknown),
            json::field("averageCpu", &CatalogOperations::averageCPU),
            json::field("averageRam", &CatalogOperations::averageRAM),
            json::field("averageDisk", &CatalogOperations::averageDisk),
            json::field("averageResponseTime", &CatalogOperations::averageResponseTime),
            json::field("totalUptime", &CatalogOperations::totalUptime),
        };
    }
};

// The whole catalog of one user.
struct CatalogEnvelope {
    std::vector<CatalogEntry> entries;
    CatalogSummary summary;
    std::vector<CatalogOverviewItem> overview;
    // Kept optional, not defaulted like the two fields beside it, so "no figures" stays distinct
    // from figures that are all zero.
    std::optional<CatalogOperations> operations;
    qint64 archivedCount = 0;

    bool operator==(const CatalogEnvelope&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("entries", &CatalogEnvelope::entries),
            json::field("summary", &CatalogEnvelope::summary),
            // Older services send neither of these two; both are always written back.
            json::fieldOr("overview", &CatalogEnvelope::overview, std::vector<CatalogOverviewItem>{}),
            json::field("operations", &CatalogEnvelope::operations),
            json::fieldOr("archivedCount", &CatalogEnvelope::archivedCount, qint64{0}),
        };
    }
};

// Declares each record's coding once here so that every unit including this header shares it.
// Nested records come before the records that hold them.
QUELT_JSON_EXTERN_RECORD(CatalogMetrics);
QUELT_JSON_EXTERN_RECORD(CatalogEntry);
QUELT_JSON_EXTERN_RECORD(CatalogSummary);
QUELT_JSON_EXTERN_RECORD(CatalogOverviewItem);
QUELT_JSON_EXTERN_RECORD(CatalogOperations);
QUELT_JSON_EXTERN_RECORD(CatalogEnvelope);
