#include "OCError.h"

OCError OCError::fromJson(const QJsonValue& value, json::Path& path)
{
    OCError error = json::decodeFields<OCError>(value, path);
    if (!error.message) {
        // "data" is the engine's own free-form detail: only a text under "message" is taken,
        // anything else there leaves the message absent rather than failing the error.
        const QJsonValue nested = value.toObject().value(QLatin1StringView("data")).toObject().value(QLatin1StringView("message"));
        if (nested.isString())
            error.message = nested.toString();
    }
    return error;
}
