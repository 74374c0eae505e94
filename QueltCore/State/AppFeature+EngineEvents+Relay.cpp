/*
 * Turns engine events into JSON items for the relay, but only while relay polling is active. A
 * permission.asked event carrying a request becomes {"type":"permission","request":{...}}, and the
 * three message events carrying a session id become {"type":"event","event":{...}}; every other
 * event yields no effect. The item is serialized compactly, decoded back as UTF-8 and sent as a
 * RelayPushResult tagged with its session id, so the relay can route it per chat.
 */
#include "AppFeature+EngineEvents.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

namespace AppFeature {

namespace {

QJsonObject permissionMessage(const OCPermissionRequest& request)
{
    // Patterns keep their order; metadata keys are copied as they stand into a JSON object.
    QJsonArray patterns;
    for (const QString& pattern : request.patterns)
        patterns.append(pattern);
    QJsonObject metadata;
    for (const auto& [key, value] : request.metadata)
        metadata.insert(key, value);
    QJsonObject inner;
    inner.insert(QStringLiteral("id"), request.id);
    inner.insert(QStringLiteral("sessionID"), request.sessionID);
    inner.insert(QStringLiteral("permission"), request.permission);
    inner.insert(QStringLiteral("patterns"), patterns);
    inner.insert(QStringLiteral("metadata"), metadata);
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("permission")}, {QStringLiteral("request"), inner}};
}

QJsonObject eventMessage(const SidecarEvent& event)
{
    // Precondition: properties.sessionID is present; the caller checks this before calling, so the
    // dereference below is only reached with a value.
    const auto& p = event.properties;
    QJsonObject inner;
    inner.insert(QStringLiteral("type"), event.type);
    inner.insert(QStringLiteral("sessionID"), *p.sessionID);
    // Each absent optional is left out of the object rather than written as null, so a
    // message.updated item carries only type and sessionID plus whatever ids the event names.
    const std::pair<const char*, const std::optional<QString>*> optional[] = {
        {"messageID", &p.messageID}, {"partID", &p.partID}, {"field", &p.field}, {"delta", &p.delta}};
    for (const auto& [key, value] : optional)
        if (*value)
            inner.insert(QLatin1String(key), **value);
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("event")}, {QStringLiteral("event"), inner}};
}

bool isMessageEvent(const SidecarEvent& event)
{
    return event.type == QLatin1String("message.updated") || event.type == QLatin1String("message.part.updated") ||
           event.type == QLatin1String("message.part.delta");
}

} // namespace

Fx relayForwardEffect(const SidecarEvent& event, const State& state)
{
    if (!state.relayPollingActive)
        return Fx::none();

    QString sessionID;
    QJsonObject message;
    // A permission event without a parsed request falls through to the final branch and is not
    // forwarded.
    if (event.type == QLatin1String("permission.asked") && event.properties.permission) {
        sessionID = event.properties.permission->sessionID;
        message = permissionMessage(*event.properties.permission);
    } else if (isMessageEvent(event) && event.properties.sessionID) {
        sessionID = *event.properties.sessionID;
        message = eventMessage(event);
    } else {
        return Fx::none();
    }

    // A text that is not valid UTF-8 is not forwarded.
    const QByteArray bytes = QJsonDocument(message).toJson(QJsonDocument::Compact);
    // Decoding the serialized bytes checks them before they are stored as a QString.
    QStringDecoder decode(QStringDecoder::Utf8);
    const QString json = decode(bytes);
    if (decode.hasError())
        return Fx::none();

    // The session id goes beside the JSON, so the receiver need not parse the item to route it.
    actions::RelayPushResult push;
    push.sessionID = sessionID;
    push.itemJSON = json;
    return Fx::send(push);
}

} // namespace AppFeature
