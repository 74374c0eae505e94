#include "SidecarEvent.h"

#include <QJsonParseError>

namespace {

std::optional<QString> textAt(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (value.isString())
        return value.toString();
    return std::nullopt;
}

// Each sub-record stands on its own: a damaged one is absent and touches nothing else.
template <class T>
std::optional<T> decodeAlone(const QJsonObject& properties, QLatin1StringView key)
{
    const QJsonValue value = properties.value(key);
    if (!value.isObject())
        return std::nullopt;
    try {
        return json::decodeValue<T>(value);
    } catch (const json::DecodingError&) {
        return std::nullopt;
    }
}

std::optional<QString> firstText(std::initializer_list<std::pair<const QJsonObject*, QLatin1StringView>> sources)
{
    for (const auto& [object, key] : sources)
        if (object)
            if (auto text = textAt(*object, key))
                return text;
    return std::nullopt;
}

} // namespace

std::optional<SidecarEvent> SidecarEvent::parse(QByteArray utf8)
{
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(utf8, &error);
    utf8 = QByteArray();
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;

    QJsonObject event = document.object();
    SidecarEvent result;
    result.directory = textAt(event, QLatin1StringView("directory"));

    // The wrapped form; a "directory" inside the payload is never read.
    if (const QJsonValue payload = event.value(QLatin1StringView("payload")); payload.isObject())
        event = payload.toObject();

    const QJsonValue type = event.value(QLatin1StringView("type"));
    if (!type.isString())
        return std::nullopt;
    result.type = type.toString();

    const QJsonObject properties = event.value(QLatin1StringView("properties")).toObject();
    Properties& p = result.properties;
    p.info = decodeAlone<OCMessageInfo>(properties, QLatin1StringView("info"));
    p.part = decodeAlone<OCMessagePart>(properties, QLatin1StringView("part"));
    p.error = decodeAlone<OCError>(properties, QLatin1StringView("error"));
    p.status = decodeAlone<OCSessionStatus>(properties, QLatin1StringView("status"));

    if (result.type == QLatin1StringView("permission.asked"))
        p.permission = OCPermissionRequest::fromEngineJson(properties);

    // Identifiers fall back to the raw part and info objects, so they survive a record that did
    // not decode.
    const QJsonValue partValue = properties.value(QLatin1StringView("part"));
    const QJsonValue infoValue = properties.value(QLatin1StringView("info"));
    const QJsonObject rawPart = partValue.toObject();
    const QJsonObject rawInfo = infoValue.toObject();
    const QJsonObject* part = partValue.isObject() ? &rawPart : nullptr;
    const QJsonObject* info = infoValue.isObject() ? &rawInfo : nullptr;
    const auto id = QLatin1StringView("id");
    const auto messageID = QLatin1StringView("messageID");
    const auto partID = QLatin1StringView("partID");
    const auto sessionID = QLatin1StringView("sessionID");
    // The info of a session event is the session itself: its id names no message.
    const bool sessionEvent = result.type.startsWith(QLatin1StringView("session."));
    p.messageID = firstText({{&properties, messageID}, {part, messageID}, {sessionEvent ? nullptr : info, id}});
    p.partID = firstText({{&properties, partID}, {part, id}});
    p.sessionID = firstText({{&properties, sessionID}, {part, sessionID}, {info, sessionID}});

    p.field = textAt(properties, QLatin1StringView("field"));
    p.delta = textAt(properties, QLatin1StringView("delta"));
    p.requestID = textAt(properties, QLatin1StringView("requestID"));
    p.reply = textAt(properties, QLatin1StringView("reply"));
    return result;
}
