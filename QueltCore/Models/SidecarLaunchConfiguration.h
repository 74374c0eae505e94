#pragma once

#include "Json.h"

#include <QStringList>

#include <map>

// Everything the engine is started with: what runs, where, on which host and port, with which
// Basic credentials, how long it may take to answer healthy, and which variables it gets.
struct SidecarLaunchConfiguration {
    QString executablePath;
    QStringList arguments;          // before the host and port arguments
    QString workingDirectory;
    QString hostname;
    std::optional<qint64> preferredPort; // none: the engine picks a free port
    QString username;
    QString launchToken;            // the engine's Basic password
    QString healthcheckPath;
    double startupTimeoutSeconds = 20.0; // per attempt, and per health request
    quint64 healthcheckIntervalMilliseconds = 250;
    qint64 startupRetryBudget = 5;
    std::map<QString, QString> environment; // laid over the app's own environment

    bool operator==(const SidecarLaunchConfiguration&) const = default;

    // `preferredPort`, or 0 so that the engine chooses.
    qint64 requestedPort() const { return preferredPort.value_or(0); }
    // "Basic " + Base64("<username>:<launchToken>").
    QString basicAuthorizationHeader() const;
    // `arguments`, then --hostname <hostname> --port <requestedPort>.
    QStringList bootArguments() const;

    static auto jsonFields();
};

namespace sidecar_json {

struct StringListCodec {
    static QStringList decode(const QJsonValue& v, json::Path& path);
    static QJsonValue encode(const QStringList& v);
};

// JSON numbers carry 64 signed bits at most; larger values are refused rather than rounded.
struct UInt64Codec {
    static quint64 decode(const QJsonValue& v, json::Path& path);
    static QJsonValue encode(quint64 v);
};

} // namespace sidecar_json

inline auto SidecarLaunchConfiguration::jsonFields()
{
    using C = SidecarLaunchConfiguration;
    return FieldSet{
        json::field("executablePath", &C::executablePath),
        json::fieldWith<sidecar_json::StringListCodec>("arguments", &C::arguments),
        json::field("workingDirectory", &C::workingDirectory),
        json::field("hostname", &C::hostname),
        json::field("preferredPort", &C::preferredPort),
        json::field("username", &C::username),
        json::field("launchToken", &C::launchToken),
        json::field("healthcheckPath", &C::healthcheckPath),
        json::field("startupTimeoutSeconds", &C::startupTimeoutSeconds),
        json::fieldWith<sidecar_json::UInt64Codec>("healthcheckIntervalMilliseconds",
                                                   &C::healthcheckIntervalMilliseconds),
        json::field("startupRetryBudget", &C::startupRetryBudget),
        json::field("environment", &C::environment),
    };
}

QUELT_JSON_EXTERN_RECORD(SidecarLaunchConfiguration);
