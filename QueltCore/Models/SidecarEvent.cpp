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

// The keys of one object, each looked up once, and none once every key of the object has been
// found: an event's properties hold a handful of the dozen keys asked for, and the lookups the
// object cannot answer cost as much as the ones it can.
class Keys {
public:
    explicit Keys(const QJsonObject& object) : m_object(object), m_unseen(object.size()) {}

    // The value under `key`, or undefined.
    QJsonValue operator[](QLatin1StringView key)
    {
        if (m_unseen == 0)
            return QJsonValue(QJsonValue::Undefined);
        const auto found = m_object.constFind(key);
        if (found == m_object.constEnd())
            return QJsonValue(QJsonValue::Undefined);
        --m_unseen;
        return *found;
    }

private:
    const QJsonObject& m_object;
    qsizetype m_unseen;
};

std::optional<QString> text(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    return std::nullopt;
}

// Each sub-record stands on its own: a damaged one is absent and touches nothing else.
template <class T>
std::optional<T> decodeAlone(const QJsonValue& value)
{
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
            if (auto found = textAt(*object, key))
                return found;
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
    std::optional<SidecarEvent> parsed(std::in_place);
    SidecarEvent& result = *parsed;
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
    Keys keys(properties);
    // The keys of a text delta first: once they are found, a delta asks for nothing more.
    const QJsonValue sessionID = keys[QLatin1StringView("sessionID")];
    const QJsonValue messageID = keys[QLatin1StringView("messageID")];
    const QJsonValue partID = keys[QLatin1StringView("partID")];
    p.field = text(keys[QLatin1StringView("field")]);
    p.delta = text(keys[QLatin1StringView("delta")]);
    const QJsonValue partValue = keys[QLatin1StringView("part")];
    const QJsonValue infoValue = keys[QLatin1StringView("info")];
    p.info = decodeAlone<OCMessageInfo>(infoValue);
    p.part = decodeAlone<OCMessagePart>(partValue);
    p.error = decodeAlone<OCError>(keys[QLatin1StringView("error")]);
    p.status = decodeAlone<OCSessionStatus>(keys[QLatin1StringView("status")]);
    p.requestID = text(keys[QLatin1StringView("requestID")]);
    p.reply = text(keys[QLatin1StringView("reply")]);

    if (result.type == QLatin1StringView("permission.asked"))
        p.permission = OCPermissionRequest::fromEngineJson(properties);

    // Identifiers fall back to the raw part and info objects, so they survive a record that did
    // not decode.
    p.messageID = text(messageID);
    p.partID = text(partID);
    p.sessionID = text(sessionID);
    if (!p.messageID || !p.partID || !p.sessionID) {
        const QJsonObject rawPart = partValue.toObject();
        const QJsonObject rawInfo = infoValue.toObject();
        const QJsonObject* part = partValue.isObject() ? &rawPart : nullptr;
        const QJsonObject* info = infoValue.isObject() ? &rawInfo : nullptr;
        // The info of a session event is the session itself: its id names no message.
        const bool sessionEvent = result.type.startsWith(QLatin1StringView("session."));
        const auto id = QLatin1StringView("id");
        if (!p.messageID)
            p.messageID = firstText({{part, QLatin1StringView("messageID")}, {sessionEvent ? nullptr : info, id}});
        if (!p.partID)
            p.partID = firstText({{part, id}});
        if (!p.sessionID)
            p.sessionID = firstText({{part, QLatin1StringView("sessionID")}, {info, QLatin1StringView("sessionID")}});
    }
    return parsed;
}
