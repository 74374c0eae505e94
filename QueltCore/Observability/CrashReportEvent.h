#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// The records of the crash-report client: breadcrumbs, the user, scopes and the events it sends.

// Severity, in increasing order.
enum class CrashReportLevel { debug, info, warning, error, fatal };

QString toString(CrashReportLevel level);

// A short categorised note on what the app did, kept to give later events their history.
struct CrashReportBreadcrumb {
    QDateTime timestamp;
    CrashReportLevel level = CrashReportLevel::info;
    QString category;
    QString message;
    std::optional<QVariantMap> data;

    bool operator==(const CrashReportBreadcrumb&) const = default;
    QJsonObject toJson() const;
};

struct CrashReportUser {
    QString id;
    std::optional<QString> email;
    std::optional<QString> username;
    std::optional<QString> ipAddress;
    std::optional<QVariantMap> data;

    bool operator==(const CrashReportUser&) const = default;
    QJsonObject toJson() const;
};

// Tags, context entries and the user applied to events: the client's current scope, or the
// extra scope of one event (which may also set its level).
struct CrashReportScope {
    std::optional<CrashReportLevel> level;
    QMap<QString, QString> tags;
    QMap<QString, QVariantMap> contexts;
    std::optional<CrashReportUser> user;

    bool operator==(const CrashReportScope&) const = default;
};

struct CrashReportException {
    QString type;
    QString value;

    bool operator==(const CrashReportException&) const = default;
};

// One event as it leaves the process.
struct CrashReportEvent {
    QString eventId; // 32 lower-case hex digits
    QDateTime timestamp;
    CrashReportLevel level = CrashReportLevel::error;
    QString message; // empty for an error event
    std::optional<CrashReportException> exception;
    QString release;
    QString environment;
    QMap<QString, QString> tags;
    QMap<QString, QVariantMap> contexts;
    std::optional<CrashReportUser> user;
    QList<CrashReportBreadcrumb> breadcrumbs;
    QStringList stackFrames; // return addresses, innermost first, when stack traces are attached

    bool operator==(const CrashReportEvent&) const = default;
    QJsonObject toJson() const;
};
