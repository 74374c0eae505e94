/*
 * Turns the crash-report records into the JSON objects that make up an event body. An event writes
 * its fixed fields every time and adds message, exception, user and stack trace only when they are
 * set, nesting breadcrumbs and users through their own toJson. Timestamps go through
 * rfc3339::format and levels through toString, so breadcrumbs and events spell them the same way.
 */
#include "CrashReportEvent.h"

#include "Models/Rfc3339.h"

#include <QJsonArray>

QString toString(CrashReportLevel level)
{
    switch (level) {
    case CrashReportLevel::debug:
        return QStringLiteral("debug");
    case CrashReportLevel::info:
        return QStringLiteral("info");
    case CrashReportLevel::warning:
        return QStringLiteral("warning");
    case CrashReportLevel::error:
        return QStringLiteral("error");
    case CrashReportLevel::fatal:
        return QStringLiteral("fatal");
    }
    // Every enumerator returns above; this covers a value outside the enum, such as an integer
    // cast to it, by calling it an error.
    return QStringLiteral("error");
}

namespace {

QJsonObject textMap(const QMap<QString, QString>& map)
{
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

} // namespace

QJsonObject CrashReportBreadcrumb::toJson() const
{
    QJsonObject object{{"timestamp", rfc3339::format(timestamp)},
                       {"level", ::toString(level)},
                       {"category", category},
                       {"message", message}};
    if (data)
        object.insert("data", QJsonObject::fromVariantMap(*data));
    return object;
}

QJsonObject CrashReportUser::toJson() const
{
    // The id is always written, even when empty; the optional fields are left out entirely when
    // unset rather than written as null.
    QJsonObject object{{"id", id}};
    if (email)
        object.insert("email", *email);
    if (username)
        object.insert("username", *username);
    if (ipAddress)
        object.insert("ip_address", *ipAddress);
    if (data)
        object.insert("data", QJsonObject::fromVariantMap(*data));
    return object;
}

QJsonObject CrashReportEvent::toJson() const
{
    // These keys are present in every event, and platform is always "native".
    QJsonObject object{{"event_id", eventId},
                       {"timestamp", rfc3339::format(timestamp)},
                       {"level", ::toString(level)},
                       {"platform", "native"},
                       {"release", release},
                       {"environment", environment},
                       {"tags", textMap(tags)}};
    // An empty message leaves the key out; a present one is nested as {"formatted": text}.
    if (!message.isEmpty())
        object.insert("message", QJsonObject{{"formatted", message}});
    // The single exception goes in a one-element "values" array.
    if (exception)
        object.insert("exception", QJsonObject{{"values", QJsonArray{QJsonObject{{"type", exception->type},
                                                                                    {"value", exception->value}}}}});
    QJsonObject contextObject;
    for (auto it = contexts.begin(); it != contexts.end(); ++it)
        contextObject.insert(it.key(), QJsonObject::fromVariantMap(it.value()));
    // Written even with no contexts, as an empty object; breadcrumbs below likewise always appear,
    // possibly with an empty "values" array.
    object.insert("contexts", contextObject);
    if (user)
        object.insert("user", user->toJson());
    QJsonArray crumbs;
    for (const CrashReportBreadcrumb& crumb : breadcrumbs)
        crumbs.append(crumb.toJson());
    object.insert("breadcrumbs", QJsonObject{{"values", crumbs}});
    // The stack trace is left out when no addresses were captured, for instance with
    // attachStacktrace off.
    if (!stackFrames.isEmpty()) {
        QJsonArray frames;
        for (const QString& address : stackFrames)
            frames.append(QJsonObject{{"instruction_addr", address}});
        object.insert("stacktrace", QJsonObject{{"frames", frames}});
    }
    return object;
}
