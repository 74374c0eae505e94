/*
 * Declares the JSON shapes of the user's deployment servers and of a deploy run, each coded
 * through its jsonFields list and a matching QUELT_JSON_EXTERN_RECORD line. Enum values travel as
 * the lowercase strings of their EnumNames tables. A DeploymentTarget nests its ManagedService
 * list, ServersEnvelope wraps a list of targets, and DeployRunResponse joins the DeploymentVersion
 * a run produced with its CatalogEntry. A DeployRunRequest refers to its server through serverId.
 */
#pragma once

// The user's deployment servers with their managed services, and the deploy run that puts a
// project onto one of them.

#include "Models/Cloud/CatalogModels.h"
#include "Models/Json.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

enum class ServerProvider { hetzner, digitalocean, manual };

template <>
struct json::EnumNames<ServerProvider> {
    // Adding a provider means adding an enumerator and a row here together and raising the array's
    // size to match; more rows than the declared size fails to compile.
    static constexpr std::array<std::pair<ServerProvider, std::string_view>, 3> table{{
        {ServerProvider::hetzner, "hetzner"},
        {ServerProvider::digitalocean, "digitalocean"},
        {ServerProvider::manual, "manual"},
    }};
};

enum class ManagedServiceKind { postgres, redis };

template <>
struct json::EnumNames<ManagedServiceKind> {
    // The size 2 matches the two kinds; a new kind needs both a row and a larger size.
    static constexpr std::array<std::pair<ManagedServiceKind, std::string_view>, 2> table{{
        {ManagedServiceKind::postgres, "postgres"},
        {ManagedServiceKind::redis, "redis"},
    }};
};

enum class ManagedServiceState { planned, ready, error };

template <>
struct json::EnumNames<ManagedServiceState> {
    static constexpr std::array<std::pair<ManagedServiceState, std::string_view>, 3> table{{
        {ManagedServiceState::planned, "planned"},
        {ManagedServiceState::ready, "ready"},
        {ManagedServiceState::error, "error"},
    }};
};

enum class DeploymentVersionStatus { running, archived, failed };

template <>
struct json::EnumNames<DeploymentVersionStatus> {
    static constexpr std::array<std::pair<DeploymentVersionStatus, std::string_view>, 3> table{{
        {DeploymentVersionStatus::running, "running"},
        {DeploymentVersionStatus::archived, "archived"},
        {DeploymentVersionStatus::failed, "failed"},
    }};
};

// A database or cache running on a server.
struct ManagedService {
    // A default-constructed service reads as postgres and planned, the first enumerators, until it
    // is decoded.
    ManagedServiceKind kind{};
    ManagedServiceState state{};
    // Zero until decoded; the JSON key "port" carries the value.
    qint64 port = 0;
    std::vector<QString> env; // required, unlike the services list of its server
    std::optional<QString> database;
    std::optional<QString> username;

    bool operator==(const ManagedService&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("kind", &ManagedService::kind),
            json::field("state", &ManagedService::state),
            json::field("port", &ManagedService::port),
            json::field("env", &ManagedService::env),
            json::field("database", &ManagedService::database),
            json::field("username", &ManagedService::username),
        };
    }
};

// One server of the user's; identified by `id`.
struct DeploymentTarget {
    QString id;
    QString name;
    ServerProvider provider{};
    QString region;
    QString ipAddress;
    QString sshUser;
    qint64 sshPort = 0;
    std::optional<QString> root;
    // Empty both for a bare server and for one whose JSON left the list out; after decoding the
    // two cannot be told apart.
    std::vector<ManagedService> services;

    // Compares every field, services included, element by element and in order, so the same
    // services in another order make two targets unequal.
    bool operator==(const DeploymentTarget&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("id", &DeploymentTarget::id),
            json::field("name", &DeploymentTarget::name),
            json::field("provider", &DeploymentTarget::provider),
            json::field("region", &DeploymentTarget::region),
            json::field("ipAddress", &DeploymentTarget::ipAddress),
            json::field("sshUser", &DeploymentTarget::sshUser),
            json::field("sshPort", &DeploymentTarget::sshPort),
            json::field("root", &DeploymentTarget::root),
            // The service leaves the list out for a bare server; it is always written back.
            json::fieldOr("services", &DeploymentTarget::services, std::vector<ManagedService>{}),
        };
    }
};

struct ServersEnvelope {
    std::vector<DeploymentTarget> servers;

    bool operator==(const ServersEnvelope&) const = default;

    // The key "servers" wraps the list; each element codes as a DeploymentTarget.
    static auto jsonFields() { return FieldSet{json::field("servers", &ServersEnvelope::servers)}; }
};

// One version produced by a deploy run.
struct DeploymentVersion {
    using Status = DeploymentVersionStatus;

    QString id;
    QDateTime createdAt;
    // Defaults to running, the first enumerator, until a decoded value replaces it.
    Status status{};

    bool operator==(const DeploymentVersion&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("id", &DeploymentVersion::id),
            json::field("createdAt", &DeploymentVersion::createdAt),
            json::field("status", &DeploymentVersion::status),
        };
    }
};

struct DeployRunRequest {
    QString userId;
    QString serverId;
    QString projectName;
    QString projectPath;
    // Names only, not contents; a package.json body goes separately in packageJsonText.
    std::vector<QString> files; // file names such as "package.json"
    std::optional<QString> packageJsonText;
    // Absent leaves the key's value unset rather than an empty URL.
    std::optional<QUrl> publicBaseURL;

    bool operator==(const DeployRunRequest&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("userId", &DeployRunRequest::userId),
            json::field("serverId", &DeployRunRequest::serverId),
            json::field("projectName", &DeployRunRequest::projectName),
            json::field("projectPath", &DeployRunRequest::projectPath),
            json::field("files", &DeployRunRequest::files),
            json::field("packageJsonText", &DeployRunRequest::packageJsonText),
            json::field("publicBaseURL", &DeployRunRequest::publicBaseURL),
        };
    }
};

struct DeployRunResponse {
    QString stack;
    std::vector<QString> commands;
    DeploymentVersion version;
    // The catalog entry for the deployed project, coded by CatalogEntry's own rules.
    CatalogEntry entry;

    bool operator==(const DeployRunResponse&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("stack", &DeployRunResponse::stack),
            json::field("commands", &DeployRunResponse::commands),
            json::field("version", &DeployRunResponse::version),
            json::field("entry", &DeployRunResponse::entry),
        };
    }
};

// Each of these six pairs with a QUELT_JSON_RECORD line in CloudOperationsRecordCoding.cpp, where
// their coding is compiled for every unit that includes this header.
QUELT_JSON_EXTERN_RECORD(ManagedService);
QUELT_JSON_EXTERN_RECORD(DeploymentTarget);
QUELT_JSON_EXTERN_RECORD(ServersEnvelope);
QUELT_JSON_EXTERN_RECORD(DeploymentVersion);
QUELT_JSON_EXTERN_RECORD(DeployRunRequest);
QUELT_JSON_EXTERN_RECORD(DeployRunResponse);
