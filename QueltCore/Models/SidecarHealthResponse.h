#pragma once

#include "Json.h"

// The body of the engine's health endpoint: {"healthy": true, "version": "1.17.19"}.
struct SidecarHealthResponse {
    bool healthy = false;
    QString version;

    bool operator==(const SidecarHealthResponse&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("healthy", &SidecarHealthResponse::healthy),
            json::field("version", &SidecarHealthResponse::version),
        };
    }
};

QUELT_JSON_EXTERN_RECORD(SidecarHealthResponse);
