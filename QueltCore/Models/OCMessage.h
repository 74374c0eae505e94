#pragma once

// The engine's records follow one set of rules (see Json.h): keys are the field names as the
// engine spells them, non-optional fields are required, absent optionals are left out when
// encoding, and equality is field by field. Texts compare code unit by code unit (QString's ==),
// standing in for Unicode canonical equivalence: the engine hands texts back in the form it stored
// them, so two copies of one engine text always compare equal.

#include "OCMessageInfo.h"
#include "OCMessagePart.h"

#include <vector>

// One message of a session's transcript: a header and its parts in the engine's order.
struct OCMessage {
    OCMessageInfo info;
    std::vector<OCMessagePart> parts;

    const QString& id() const { return info.id; }
    const QString& role() const { return info.role; }

    // The texts of the "text" parts, in order, with nothing between them.
    QString textContent() const;
    std::vector<OCMessagePart> toolParts() const;
    // Completed once the header carries a completion time, whatever its value (0 included).
    bool isCompleted() const { return info.time.completed.has_value(); }

    bool operator==(const OCMessage&) const = default;

    static auto jsonFields()
    {
        return FieldSet{json::field("info", &OCMessage::info), json::field("parts", &OCMessage::parts)};
    }
};

QUELT_JSON_EXTERN_RECORD(OCMessage);
