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

// The metadata of a permission prompt as texts: numbers in decimal, Booleans as "1" and "0",
// null, arrays and objects as their compact JSON.
QString metadataText(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default: return QString::fromUtf8(json::serialize(value));
    }
}

OCPermissionRequest permissionFrom(const QJsonObject& properties)
{
    OCPermissionRequest request;
    request.id = textAt(properties, QLatin1StringView("id")).value_or(QString());
    request.sessionID = textAt(properties, QLatin1StringView("sessionID")).value_or(QString());
    request.permission = textAt(properties, QLatin1StringView("permission")).value_or(QString());

    const QJsonValue patterns = properties.value(QLatin1StringView("patterns"));
    if (patterns.isArray()) {
        const QJsonArray array = patterns.toArray();
        std::vector<QString> texts;
        texts.reserve(std::size_t(array.size()));
        bool allTexts = true;
        for (const auto& element : array) {
            if (!element.isString()) {
                allTexts = false;
                break;
            }
            texts.push_back(element.toString());
        }
        if (allTexts)
            request.patterns = std::move(texts);
    }

    const QJsonValue metadata = properties.value(QLatin1StringView("metadata"));
    if (metadata.isObject()) {
        const QJsonObject object = metadata.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            request.metadata.emplace(it.key(), metadataText(it.value()));
    }
    return request;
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
        p.permission = permissionFrom(properties);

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
