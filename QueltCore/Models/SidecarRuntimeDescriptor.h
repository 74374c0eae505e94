#pragma once

#include "Json.h"
#include "JsonSecret.h"
#include "ReferenceDate.h"

// A running engine that has answered healthy: where it listens and how to authenticate to it.
// Every engine request and the event stream take it.
struct SidecarRuntimeDescriptor {
    QString hostname;        // the configured host the engine was started on
    qint64 port = 0;
    std::optional<qint32> pid;
    QUrl baseURL;            // scheme, host and port from the engine's listening line
    QDateTime startedAt;     // when the attempt that produced this engine began
    QString apiVersion;
    QString authHeader;      // the whole Authorization value; a secret, redacted in every description

    bool operator==(const SidecarRuntimeDescriptor&) const = default;

    static auto jsonFields()
    {
        using D = SidecarRuntimeDescriptor;
        return FieldSet{
            json::field("hostname", &D::hostname),
            json::field("port", &D::port),
            json::field("pid", &D::pid),
            json::field("baseURL", &D::baseURL),
            json::fieldWith<ReferenceDateCodec>("startedAt", &D::startedAt),
            json::field("apiVersion", &D::apiVersion),
            json::secret(json::field("authHeader", &D::authHeader)),
        };
    }
};

QUELT_JSON_EXTERN_RECORD(SidecarRuntimeDescriptor);
