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
        p.permission = permissionFrom(properties);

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
