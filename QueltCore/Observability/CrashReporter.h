#pragma once

#include "CrashReportEvent.h"

#include <exception>
#include <optional>

// The one door to crash reporting and telemetry. Callers never check whether reporting is on:
// before configure(), after a configure for the environment "testing", and in a process without
// an endpoint, every operation does nothing. Secrets never belong in any argument; the filter run
// on every event strips the user's personal fields and anything that looks like a credential.
// Every operation may be called from any thread.
namespace CrashReporter {

using Level = CrashReportLevel;

// The identity of the running build.
struct BuildInfo {
    QString platform;
    QString release;     // the build number
    QString version;     // the marketing version
    QString environment; // "production", "staging", "testing", ...

    bool operator==(const BuildInfo&) const = default;

    // False only for the environment "testing", in any letter case.
    bool sendsRemoteEvents() const;

    // The running build: its version and build number, and the environment from QUELT_CRASH_ENV
    // when that variable is set (even empty), else `defaultEnvironment`.
    static BuildInfo fromBundle(const QString& platform, const QString& defaultEnvironment);

    // The same from an explicit information table (keys "CFBundleVersion",
    // "CFBundleShortVersionString", "QUELT_CRASH_ENV"; only text values count) and the value of
    // QUELT_CRASH_ENV in the environment, if set.
    static BuildInfo fromInfo(const QVariantMap& info, const std::optional<QString>& environmentVariable,
                              const QString& platform, const QString& defaultEnvironment);
};

// Starts the client once per process; only the first call has any effect.
void configure(const QString& dsn, const BuildInfo& buildInfo);
void configure(const QString& dsn, const QString& environment);

// The signed-in account: its id, with the tier stored under "tier" over any "tier" of `extra`.
void setUser(const QString& id, const std::optional<QString>& tier, const QMap<QString, QString>& extra = {});
void clearUser();
void setContext(const QString& key, const QVariantMap& value);
void setTag(const QString& key, const QString& value);

void breadcrumb(const QString& message, const QString& category, const std::optional<QVariantMap>& data = std::nullopt,
                Level level = Level::info);
void crumb(const QString& message, const QString& category, const std::optional<QVariantMap>& data = std::nullopt);
void warn(const QString& message, const QString& category, const std::optional<QVariantMap>& data = std::nullopt);
// A message event at level error; the data's values become texts.
void error(const QString& message, const QString& category, const std::optional<QVariantMap>& data = std::nullopt);

// Records a breadcrumb and sends the error (or message) as an event whose tags are "category" and
// every context entry.
void capture(const std::exception& error, const QString& category, const QMap<QString, QString>& context = {},
             Level level = Level::error);
void captureMessage(const QString& message, const QString& category, const QMap<QString, QString>& context = {},
                    Level level = Level::info);

// Sends what is waiting, blocking for at most 2 seconds; call on the main thread at quit.
void flush();

// The filter every event passes before it leaves: the user's e-mail, user name and IP address
// are removed, and credential-looking values are replaced.
std::optional<CrashReportEvent> beforeSend(CrashReportEvent event);

// Where events wait while the endpoint cannot be reached: the app's support folder.
QString spoolDirectory();

namespace testing {
// Forgets the configuration and stops the client, so a test can configure again.
void reset();
bool isConfigured();
bool isEnabled();
} // namespace testing

} // namespace CrashReporter
