/*
 * Ten answer records, each a flat set of members that jsonFields lists under keys spelled exactly
 * as the member names; RelayPullResult is the only one that nests, holding its messages as a
 * vector of RelayPullItem. The records share no state, and most of them carry the sessionId of the
 * session they concern. Every link here, such as url, is a QString rather than a QUrl, so no URL
 * parsing or checking happens while decoding. Their coding is declared extern at the end.
 */
#pragma once

// The relay's and share links' answers. Unlike the cloud's other records, times here are plain
// numbers (the app never reads them, so no unit is assumed), and roles and direction labels are
// plain text.

#include "Models/Json.h"

#include <QString>

#include <optional>
#include <vector>

// One desktop session offered for remote connection.
struct DiscoveredMac {
    QString sessionId;
    std::optional<QString> sessionTitle;
    QString deviceName;
    std::optional<QString> projectName;
    // online and lastSeen default to false and zero, so a record built in code without decoding
    // reads as an offline session.
    bool online = false;
    double lastSeen = 0;

    bool operator==(const DiscoveredMac&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("sessionId", &DiscoveredMac::sessionId),
            json::field("sessionTitle", &DiscoveredMac::sessionTitle),
            json::field("deviceName", &DiscoveredMac::deviceName),
            json::field("projectName", &DiscoveredMac::projectName),
            json::field("online", &DiscoveredMac::online),
            json::field("lastSeen", &DiscoveredMac::lastSeen),
        };
    }
};

struct RelayOpenResult {
    QString code;
    // A plain string here, while RelayRegisterResult holds its desktopToken as optional.
    QString desktopToken;
    double expiresAt = 0;
    // Text, not QUrl: an empty or malformed link decodes unchanged and is not checked here.
    QString url;

    bool operator==(const RelayOpenResult&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("code", &RelayOpenResult::code),
            json::field("desktopToken", &RelayOpenResult::desktopToken),
            json::field("expiresAt", &RelayOpenResult::expiresAt),
            json::field("url", &RelayOpenResult::url),
        };
    }
};

// The answer to connecting or attaching a device to a relayed session.
struct RelayAttachResult {
    QString remoteToken;
    QString sessionId;

    bool operator==(const RelayAttachResult&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("remoteToken", &RelayAttachResult::remoteToken),
            json::field("sessionId", &RelayAttachResult::sessionId),
        };
    }
};

struct RelayRegisterResult {
    std::optional<QString> desktopToken; // absent: the service relays nothing for this session
    QString sessionId;
    // Optional like desktopToken, whereas the code in RelayOpenResult is a plain string.
    std::optional<QString> code;

    bool operator==(const RelayRegisterResult&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("desktopToken", &RelayRegisterResult::desktopToken),
            json::field("sessionId", &RelayRegisterResult::sessionId),
            json::field("code", &RelayRegisterResult::code),
        };
    }
};

struct RelayPushResult {
    QString id;
    qint64 seq = 0;
    // The direction label is kept as sent; no set of allowed words is enforced.
    QString dir;
    double createdAt = 0;

    bool operator==(const RelayPushResult&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("id", &RelayPushResult::id),
            json::field("seq", &RelayPushResult::seq),
            json::field("dir", &RelayPushResult::dir),
            json::field("createdAt", &RelayPushResult::createdAt),
        };
    }
};

// One relayed message; `body` is JSON text of one object, not a nested object.
struct RelayPullItem {
    QString id;
    qint64 seq = 0;
    QString dir;
    QString body;
    double createdAt = 0;

    bool operator==(const RelayPullItem&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("id", &RelayPullItem::id),
            json::field("seq", &RelayPullItem::seq),
            json::field("dir", &RelayPullItem::dir),
            json::field("body", &RelayPullItem::body),
            json::field("createdAt", &RelayPullItem::createdAt),
        };
    }
};

struct RelayPullResult {
    QString sessionId;
    qint64 cursor = 0; // where the session's next pull continues
    // Items keep the order in which the service lists them; nothing here sorts them by seq or
    // drops repeated ones.
    std::vector<RelayPullItem> items;

    bool operator==(const RelayPullResult&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("sessionId", &RelayPullResult::sessionId),
            json::field("cursor", &RelayPullResult::cursor),
            json::field("items", &RelayPullResult::items),
        };
    }
};

// The same online and lastSeen pair as DiscoveredMac, with the same zero defaults.
struct RelayStatusResult {
    bool online = false;
    double lastSeen = 0;
    QString sessionId;

    bool operator==(const RelayStatusResult&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("online", &RelayStatusResult::online),
            json::field("lastSeen", &RelayStatusResult::lastSeen),
            json::field("sessionId", &RelayStatusResult::sessionId),
        };
    }
};

// A share link of a session.
struct SessionShare {
    QString token;
    // Plain text like the other links here, so it is not validated as a URL.
    QString url;
    double expiresAt = 0;
    QString role; // the app asks for "viewer"; any role decodes
    QString sessionId;

    bool operator==(const SessionShare&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("token", &SessionShare::token),
            json::field("url", &SessionShare::url),
            json::field("expiresAt", &SessionShare::expiresAt),
            json::field("role", &SessionShare::role),
            json::field("sessionId", &SessionShare::sessionId),
        };
    }
};

struct ShareJoinResult {
    QString sessionId;
    QString role;

    bool operator==(const ShareJoinResult&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("sessionId", &ShareJoinResult::sessionId),
            json::field("role", &ShareJoinResult::role),
        };
    }
};

// Declared extern; the coding must be compiled by a QUELT_JSON_RECORD line in exactly one unit.
QUELT_JSON_EXTERN_RECORD(DiscoveredMac);
QUELT_JSON_EXTERN_RECORD(RelayOpenResult);
QUELT_JSON_EXTERN_RECORD(RelayAttachResult);
QUELT_JSON_EXTERN_RECORD(RelayRegisterResult);
QUELT_JSON_EXTERN_RECORD(RelayPushResult);
QUELT_JSON_EXTERN_RECORD(RelayPullItem);
QUELT_JSON_EXTERN_RECORD(RelayPullResult);
QUELT_JSON_EXTERN_RECORD(RelayStatusResult);
QUELT_JSON_EXTERN_RECORD(SessionShare);
QUELT_JSON_EXTERN_RECORD(ShareJoinResult);
