#pragma once

// The operations on one catalog entry: the actions, the entry's status panel with its log lines,
// and the service's answer to an action.

#include "Models/Cloud/CatalogModels.h"
#include "Models/Json.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

// `remove` travels as "delete", which C++ keeps for itself.
enum class CatalogActionKind { restart, redeploy, remove, openLogs };

template <>
struct json::EnumNames<CatalogActionKind> {
    static constexpr std::array<std::pair<CatalogActionKind, std::string_view>, 4> table{{
        {CatalogActionKind::restart, "restart"},
        {CatalogActionKind::redeploy, "redeploy"},
        {CatalogActionKind::remove, "delete"},
        {CatalogActionKind::openLogs, "open-logs"},
    }};
};

// One log line of an entry; identified by `id`.
struct CatalogLogEntry {
    QString id;
    QString level; // as the server names it; no fixed set of levels
    QString message;
    std::optional<QString> command;
    QDateTime createdAt;

    bool operator==(const CatalogLogEntry&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("id", &CatalogLogEntry::id),
            json::field("level", &CatalogLogEntry::level),
            json::field("message", &CatalogLogEntry::message),
            json::field("command", &CatalogLogEntry::command),
            json::field("createdAt", &CatalogLogEntry::createdAt),
        };
    }
};

struct CatalogStatusPanel {
    QString entryId;
    QString serverId;
    QString quickStatus;
    std::optional<QUrl> serverLink; // links are shown only: a malformed one reads as absent
    std::optional<QUrl> healthCheckURL;
    QDateTime lastDeployAt;
    std::optional<QString> lastDeployMessage;
    std::vector<QString> services;
    std::optional<CatalogMetrics> metrics;
    std::vector<CatalogLogEntry> logs;

    bool operator==(const CatalogStatusPanel&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("entryId", &CatalogStatusPanel::entryId),
            json::field("serverId", &CatalogStatusPanel::serverId),
            json::field("quickStatus", &CatalogStatusPanel::quickStatus),
            json::fieldWith<json::DisplayURL>("serverLink", &CatalogStatusPanel::serverLink),
            json::fieldWith<json::DisplayURL>("healthCheckUrl", &CatalogStatusPanel::healthCheckURL),
            json::field("lastDeployAt", &CatalogStatusPanel::lastDeployAt),
            json::field("lastDeployMessage", &CatalogStatusPanel::lastDeployMessage),
            json::field("services", &CatalogStatusPanel::services),
            json::field("metrics", &CatalogStatusPanel::metrics),
            json::field("logs", &CatalogStatusPanel::logs),
        };
    }
};

struct CatalogActionResult {
    CatalogActionKind action{};
    std::optional<CatalogEntry> entry; // the entry after the action, when the server returns it
    bool deleted = false;
    CatalogStatusPanel statusPanel; // sent also when the entry was deleted

    bool operator==(const CatalogActionResult&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("action", &CatalogActionResult::action),
            json::field("entry", &CatalogActionResult::entry),
            json::field("deleted", &CatalogActionResult::deleted),
            json::field("statusPanel", &CatalogActionResult::statusPanel),
        };
    }
};

QUELT_JSON_EXTERN_RECORD(CatalogLogEntry);
QUELT_JSON_EXTERN_RECORD(CatalogStatusPanel);
QUELT_JSON_EXTERN_RECORD(CatalogActionResult);
