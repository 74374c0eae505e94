#pragma once

#include "OCError.h"
#include "OCMessageInfo.h"
#include "OCMessagePart.h"
#include "OCPermissionRequest.h"
#include "OCSessionStatus.h"

#include <QByteArray>

// One event of the engine's event stream.
struct SidecarEvent {
    // Every field may be absent; a damaged part of an event leaves only that field absent.
    struct Properties {
        std::optional<QString> sessionID;
        std::optional<QString> messageID;
        std::optional<QString> partID;
        std::optional<QString> field; // the part field a delta extends: "text" or "reasoning"
        std::optional<QString> delta;
        std::optional<OCMessageInfo> info;
        std::optional<OCMessagePart> part;
        std::optional<OCError> error;
        std::optional<OCSessionStatus> status;
        std::optional<OCPermissionRequest> permission; // only on "permission.asked"
        std::optional<QString> requestID;
        std::optional<QString> reply; // the raw reply text the engine sent

        bool operator==(const Properties&) const = default;
    };

    QString type; // e.g. "message.part.delta"; unknown types ("sync", "server.heartbeat") are kept too
    std::optional<QString> directory;
    Properties properties;

    bool operator==(const SidecarEvent&) const = default;

    // Reads the data of one stream event, wrapped ({"directory", "payload": {"type", "properties"}})
    // or bare ({"type", "properties", "directory"?}). Never throws and logs nothing: a text that is
    // not an object with a text "type" gives nothing. The text is released once its JSON is read, so
    // a caller that hands it over (std::move) does not hold a large event twice.
    static std::optional<SidecarEvent> parse(QByteArray utf8);
    static std::optional<SidecarEvent> parse(const QString& text) { return parse(text.toUtf8()); }
};
