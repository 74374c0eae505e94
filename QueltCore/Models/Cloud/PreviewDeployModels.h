/*
 * Each record lists its members through json::field under keys spelled exactly as the member
 * names, and each enum maps to its wire words through an EnumNames table, so renaming a member or
 * enumerator leaves the JSON unchanged only while the key or table entry stays as it is. The
 * stage, run status and event status are three separate enums with separate tables, so a word
 * valid for one is never read as another. An event points to its run through runId and may carry a
 * whole CatalogEntry. The coding of the three records is declared extern at the end, not compiled
 * in every unit that includes this header.
 */
#pragma once

// A preview deploy: the request that starts one, the state of a run and one progress event of
// its event stream. Stages, progress and sequence numbers are taken as the server sends them.

#include "Models/Cloud/CatalogModels.h"
#include "Models/Json.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

// A value-initialized member of this type, such as stage{} in both records below, starts at
// queued, the first enumerator.
enum class PreviewDeployStage { queued, preparing, uploading, building, starting, healthCheck, live, failed };

template <>
struct json::EnumNames<PreviewDeployStage> {
    // The array's size must equal its entry count. The eight entries name each enumerator once,
    // and only healthCheck has a wire word, "health-check", that differs from its name.
    static constexpr std::array<std::pair<PreviewDeployStage, std::string_view>, 8> table{{
        {PreviewDeployStage::queued, "queued"},
        {PreviewDeployStage::preparing, "preparing"},
        {PreviewDeployStage::uploading, "uploading"},
        {PreviewDeployStage::building, "building"},
        {PreviewDeployStage::starting, "starting"},
        {PreviewDeployStage::healthCheck, "health-check"},
        {PreviewDeployStage::live, "live"},
        {PreviewDeployStage::failed, "failed"},
    }};
};

// A run ends "succeeded"; its events say "completed". Neither accepts the other's word.
enum class PreviewDeployStatus { queued, running, succeeded, failed };

// Four entries, one per enumerator, each spelled like its enumerator; status{} in a run therefore
// starts at queued.
template <>
struct json::EnumNames<PreviewDeployStatus> {
    static constexpr std::array<std::pair<PreviewDeployStatus, std::string_view>, 4> table{{
        {PreviewDeployStatus::queued, "queued"},
        {PreviewDeployStatus::running, "running"},
        {PreviewDeployStatus::succeeded, "succeeded"},
        {PreviewDeployStatus::failed, "failed"},
    }};
};

// A value-initialized event status, such as status{} in PreviewDeployEvent, starts at running, the
// first enumerator.
enum class PreviewDeployEventStatus { running, completed, failed };

template <>
struct json::EnumNames<PreviewDeployEventStatus> {
    static constexpr std::array<std::pair<PreviewDeployEventStatus, std::string_view>, 3> table{{
        {PreviewDeployEventStatus::running, "running"},
        {PreviewDeployEventStatus::completed, "completed"},
        {PreviewDeployEventStatus::failed, "failed"},
    }};
};

struct PreviewDeployRequest {
    QString userId;
    // Optional here, although the run that comes back carries serverId and projectName as plain
    // strings.
    std::optional<QString> serverId;
    std::optional<QString> projectName;
    QString projectPath;
    std::vector<QString> files; // relative to the project folder, in the caller's order
    std::optional<QString> packageJsonText;

    bool operator==(const PreviewDeployRequest&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("userId", &PreviewDeployRequest::userId),
            json::field("serverId", &PreviewDeployRequest::serverId),
            json::field("projectName", &PreviewDeployRequest::projectName),
            json::field("projectPath", &PreviewDeployRequest::projectPath),
            json::field("files", &PreviewDeployRequest::files),
            json::field("packageJsonText", &PreviewDeployRequest::packageJsonText),
        };
    }
};

// The state of one preview deploy run; identified by `id`.
struct PreviewDeployRun {
    QString id;
    QString userId;
    QString serverId;
    QString projectName;
    QString projectKey;
    QString slug;
    // A plain QUrl declared with json::field, unlike the event's url, which goes through
    // DisplayURL and can be absent.
    QUrl url;
    QString stack;
    // The defaulted == compares these along with every other member, so two runs that differ only
    // in updatedAt are unequal.
    PreviewDeployStage stage{};
    PreviewDeployStatus status{};
    qint64 progress = 0;
    QString message;
    std::optional<QString> entryId;
    QDateTime createdAt;
    QDateTime updatedAt;
    std::optional<QDateTime> completedAt;
    std::optional<QString> error;

    bool operator==(const PreviewDeployRun&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("id", &PreviewDeployRun::id),
            json::field("userId", &PreviewDeployRun::userId),
            json::field("serverId", &PreviewDeployRun::serverId),
            json::field("projectName", &PreviewDeployRun::projectName),
            json::field("projectKey", &PreviewDeployRun::projectKey),
            json::field("slug", &PreviewDeployRun::slug),
            json::field("url", &PreviewDeployRun::url),
            json::field("stack", &PreviewDeployRun::stack),
            json::field("stage", &PreviewDeployRun::stage),
            json::field("status", &PreviewDeployRun::status),
            json::field("progress", &PreviewDeployRun::progress),
            json::field("message", &PreviewDeployRun::message),
            json::field("entryId", &PreviewDeployRun::entryId),
            json::field("createdAt", &PreviewDeployRun::createdAt),
            json::field("updatedAt", &PreviewDeployRun::updatedAt),
            json::field("completedAt", &PreviewDeployRun::completedAt),
            json::field("error", &PreviewDeployRun::error),
        };
    }
};

// One progress event of a run, decoded from one server-sent event; identified by `id`.
struct PreviewDeployEvent {
    using EventStatus = PreviewDeployEventStatus;

    QString id;
    QString runId;
    PreviewDeployStage stage{};
    EventStatus status{};
    qint64 progress = 0;
    QString message;
    // DisplayURL trims the text and parses it in tolerant mode, so spaces around a link are
    // dropped, and a non-string or blank value also reads as absent without failing the event.
    std::optional<QUrl> url; // shown only: a malformed one reads as absent
    std::optional<CatalogEntry> entry;
    std::optional<QString> error;
    QDateTime createdAt;
    qint64 sequence = 0;

    bool operator==(const PreviewDeployEvent&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("id", &PreviewDeployEvent::id),
            json::field("runId", &PreviewDeployEvent::runId),
            json::field("stage", &PreviewDeployEvent::stage),
            json::field("status", &PreviewDeployEvent::status),
            json::field("progress", &PreviewDeployEvent::progress),
            json::field("message", &PreviewDeployEvent::message),
            json::fieldWith<json::DisplayURL>("url", &PreviewDeployEvent::url),
            json::field("entry", &PreviewDeployEvent::entry),
            json::field("error", &PreviewDeployEvent::error),
            json::field("createdAt", &PreviewDeployEvent::createdAt),
            json::field("sequence", &PreviewDeployEvent::sequence),
        };
    }
};

// These declare the records' coding extern; some unit must hold the matching QUELT_JSON_RECORD
// lines, as EngineRecordCoding.cpp does for the engine's records.
QUELT_JSON_EXTERN_RECORD(PreviewDeployRequest);
QUELT_JSON_EXTERN_RECORD(PreviewDeployRun);
QUELT_JSON_EXTERN_RECORD(PreviewDeployEvent);
