/*
 * Decodes one message part from an engine JSON object, field by field, and reads its tool state
 * only when the decoded type marks a tool call.
 */
#include "OCMessagePart.h"

OCMessagePart OCMessagePart::fromJson(const QJsonValue& value, json::Path& path)
{
    if (!value.isObject())
        json::failType(path, "an object");
    const QJsonObject object = value.toObject();
    OCMessagePart part;
    json::decodeField(object, part, json::field("id", &OCMessagePart::id), path);
    json::decodeField(object, part, json::field("type", &OCMessagePart::type), path);
    json::decodeField(object, part, json::field("text", &OCMessagePart::text), path);
    json::decodeField(object, part, json::field("tool", &OCMessagePart::tool), path);
    json::decodeField(object, part, json::field("callID", &OCMessagePart::callID), path);
    json::decodeField(object, part, json::field("synthetic", &OCMessagePart::synthetic), path);
    // This relies on "type" being decoded above: before that, type is still empty and no part
    // would get its state.
    if (part.isToolCall())
        json::decodeField(object, part, json::field("state", &OCMessagePart::toolState), path);
    return part;
}
