#pragma once

#include "Json.h"

// The engine marks a compacted result with the time stamp of the compaction, not a Boolean.
// A number therefore means "compacted"; a Boolean is taken as it is; anything else still fails.
struct CompactedFlagCodec {
    static bool decode(const QJsonValue& value, json::Path& path);
    static QJsonValue encode(bool value) { return value; }
};

// When a tool call ran; the instants are stored as the engine reports them.
struct OCToolTime {
    std::optional<double> start;
    std::optional<double> end;
    std::optional<bool> compacted;

    bool operator==(const OCToolTime&) const = default;

    static auto jsonFields()
    {
        return FieldSet{json::field("start", &OCToolTime::start), json::field("end", &OCToolTime::end),
                          json::fieldWith<CompactedFlagCodec>("compacted", &OCToolTime::compacted)};
    }
};

QUELT_JSON_EXTERN_RECORD(OCToolTime);
