#pragma once

// The wrappers of the session sync endpoints. The engine's sessions and messages travel inside
// them whole, coded by their own rules.

#include "Models/Json.h"
#include "Models/OCMessage.h"
#include "Models/OCSession.h"

#include <vector>

struct SyncSessionsPush {
    std::vector<OCSession> sessions;

    static auto jsonFields() { return FieldSet{json::field("sessions", &SyncSessionsPush::sessions)}; }
};

struct SyncCountResponse {
    qint64 synced = 0;

    static auto jsonFields() { return FieldSet{json::field("synced", &SyncCountResponse::synced)}; }
};

struct SyncSessionsResponse {
    std::vector<OCSession> sessions;

    static auto jsonFields() { return FieldSet{json::field("sessions", &SyncSessionsResponse::sessions)}; }
};

struct SyncMessagesPush {
    std::vector<OCMessage> messages;

    static auto jsonFields() { return FieldSet{json::field("messages", &SyncMessagesPush::messages)}; }
};

struct SyncMessagesCountResponse {
    qint64 accepted = 0;
    qint64 cursor = 0; // the session's message cursor after the push

    static auto jsonFields()
    {
        return FieldSet{json::field("accepted", &SyncMessagesCountResponse::accepted),
                          json::field("cursor", &SyncMessagesCountResponse::cursor)};
    }
};

// One page of a session's synced messages.
struct SyncMessagesResponse {
    std::vector<OCMessage> messages;
    qint64 cursor = 0; // pass it to fetch the next page
    bool hasMore = false;

    bool operator==(const SyncMessagesResponse&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("messages", &SyncMessagesResponse::messages),
            json::field("cursor", &SyncMessagesResponse::cursor),
            json::field("hasMore", &SyncMessagesResponse::hasMore),
        };
    }
};

QUELT_JSON_EXTERN_RECORD(SyncSessionsPush);
QUELT_JSON_EXTERN_RECORD(SyncCountResponse);
QUELT_JSON_EXTERN_RECORD(SyncSessionsResponse);
QUELT_JSON_EXTERN_RECORD(SyncMessagesPush);
QUELT_JSON_EXTERN_RECORD(SyncMessagesCountResponse);
QUELT_JSON_EXTERN_RECORD(SyncMessagesResponse);
