#pragma once

// The relay's and share links' request bodies and the two answers the cloud client declares
// itself. Request bodies are only encoded and answers only decoded.

#include "Models/Cloud/RemoteControlModels.h"
#include "Models/Json.h"

#include <QString>

#include <optional>
#include <vector>

// Registers a desktop session with the relay.
struct RelayRegisterInput {
    QString sessionId;
    std::optional<QString> sessionTitle;
    QString deviceName;
    std::optional<QString> projectName;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("sessionId", &RelayRegisterInput::sessionId),
            json::field("sessionTitle", &RelayRegisterInput::sessionTitle),
            json::field("deviceName", &RelayRegisterInput::deviceName),
            json::field("projectName", &RelayRegisterInput::projectName),
        };
    }
};

// Connects this device to a discovered desktop session.
struct RelayConnectInput {
    QString sessionId;
    QString deviceId;

    static auto jsonFields()
    {
        return FieldSet{json::field("sessionId", &RelayConnectInput::sessionId),
                          json::field("deviceId", &RelayConnectInput::deviceId)};
    }
};

// Opens a relay for a session.
struct RelayOpenInput {
    QString sessionId;

    static auto jsonFields() { return FieldSet{json::field("sessionId", &RelayOpenInput::sessionId)}; }
};

// Attaches a device by the code a relay was opened with.
struct RelayAttachInput {
    QString code;
    QString deviceId;

    static auto jsonFields()
    {
        return FieldSet{json::field("code", &RelayAttachInput::code),
                          json::field("deviceId", &RelayAttachInput::deviceId)};
    }
};

// One relayed message: its kind ("result", "status", …) and the message itself as JSON text,
// carried as a text member rather than a nested object.
struct RelayPushInput {
    QString dir;
    QString body;

    static auto jsonFields()
    {
        return FieldSet{json::field("dir", &RelayPushInput::dir), json::field("body", &RelayPushInput::body)};
    }
};

// The desktop sessions offered for remote connection.
struct RelayDiscoverResponse {
    std::vector<DiscoveredMac> devices;

    static auto jsonFields() { return FieldSet{json::field("devices", &RelayDiscoverResponse::devices)}; }
};

// The answer of revoking a share member; "ok": false is an answer, not an error.
struct GenericOKResponse {
    bool ok = false;

    static auto jsonFields() { return FieldSet{json::field("ok", &GenericOKResponse::ok)}; }
};

QUELT_JSON_EXTERN_RECORD(RelayRegisterInput);
QUELT_JSON_EXTERN_RECORD(RelayConnectInput);
QUELT_JSON_EXTERN_RECORD(RelayOpenInput);
QUELT_JSON_EXTERN_RECORD(RelayAttachInput);
QUELT_JSON_EXTERN_RECORD(RelayPushInput);
QUELT_JSON_EXTERN_RECORD(RelayDiscoverResponse);
QUELT_JSON_EXTERN_RECORD(GenericOKResponse);
