#include "SidecarEvent.h"
#include "SidecarEventDocument.h"

#include "FlatJson.h"

#include <QJsonParseError>

#include <array>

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

// The properties that are plain text, under their keys.
using TextProperty = std::pair<QLatin1StringView, std::optional<QString> SidecarEvent::Properties::*>;
constexpr std::array<TextProperty, 7> textProperties{{
    // The keys of a text delta first: once they are found, a delta asks for nothing more.
    {QLatin1StringView("sessionID"), &SidecarEvent::Properties::sessionID},
    {QLatin1StringView("messageID"), &SidecarEvent::Properties::messageID},
    {QLatin1StringView("partID"), &SidecarEvent::Properties::partID},
    {QLatin1StringView("field"), &SidecarEvent::Properties::field},
    {QLatin1StringView("delta"), &SidecarEvent::Properties::delta},
    {QLatin1StringView("requestID"), &SidecarEvent::Properties::requestID},
    {QLatin1StringView("reply"), &SidecarEvent::Properties::reply},
}};

// An event whose properties are all text (a delta, a "sync"), read without a QJsonDocument; false
// when the text needs one: any other JSON, properties holding records, a permission request.
// Reads the same fields as the document does below.
bool parseFlat(QByteArrayView utf8, std::optional<SidecarEvent>& parsed)
{
    FlatJson json;
    if (!json.read(utf8))
        return false;
    const FlatJson::Value* directory = json.find(FlatJson::root, QLatin1StringView("directory"));
    int event = FlatJson::root;
    // The wrapped form; a "directory" inside the payload is never read.
    if (const FlatJson::Value* payload = json.find(FlatJson::root, QLatin1StringView("payload")); payload && payload->isObject)
        event = payload->object;
    const FlatJson::Value* type = json.find(event, QLatin1StringView("type"));
    if (!type || type->isObject) {
        parsed.reset();
        return true;
    }
    SidecarEvent result;
    result.type = FlatJson::text(*type);
    if (result.type == QLatin1StringView("permission.asked"))
        return false;
    if (directory && !directory->isObject)
        result.directory = FlatJson::text(*directory);
    bool flat = true;
    if (const FlatJson::Value* properties = json.find(event, QLatin1StringView("properties")); properties && properties->isObject) {
        json.forEachMember(properties->object, [&](QByteArrayView key, const FlatJson::Value& value) {
            if (value.isObject) {
                flat = false;
                return;
            }
            for (const auto& [name, member] : textProperties)
                if (key == QByteArrayView(name.data(), name.size()))
                    result.properties.*member = FlatJson::text(value);
        });
    }
    if (!flat)
        return false;
    parsed = std::move(result);
    return true;
}

} // namespace

std::optional<SidecarEvent> SidecarEvent::parse(QByteArray utf8)
{
    std::optional<SidecarEvent> flat;
    if (parseFlat(utf8, flat))
        return flat;
    return parseSidecarEventDocument(std::move(utf8));
}

std::optional<SidecarEvent> parseSidecarEventDocument(QByteArray utf8)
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
    SidecarEvent::Properties& p = result.properties;
    Keys keys(properties);
    for (const auto& [key, member] : textProperties)
        p.*member = text(keys[key]);
    const QJsonValue partValue = keys[QLatin1StringView("part")];
    const QJsonValue infoValue = keys[QLatin1StringView("info")];
    p.info = decodeAlone<OCMessageInfo>(infoValue);
    p.part = decodeAlone<OCMessagePart>(partValue);
    p.error = decodeAlone<OCError>(keys[QLatin1StringView("error")]);
    p.status = decodeAlone<OCSessionStatus>(keys[QLatin1StringView("status")]);

    if (result.type == QLatin1StringView("permission.asked"))
        p.permission = OCPermissionRequest::fromEngineJson(properties);

    // Identifiers fall back to the raw part and info objects, so they survive a record that did
    // not decode.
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
