/*
 * Decodes the compacted flag: a Boolean is kept as given, and any number counts as true.
 */
#include "OCToolTime.h"

bool CompactedFlagCodec::decode(const QJsonValue& value, json::Path& path)
{
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return true;
    json::failType(path, "a Boolean or a time stamp");
}
