/*
 * Routes the app's crash-reporting calls to the shared CrashReportClient, behind two process-wide
 * atomic flags: configured records that configure has run, and enabled records that it started the
 * client. configure must come first. Until then, and after a configure for the testing
 * environment, every other entry point returns at its isOn check until testing::reset. Breadcrumb
 * and capture calls turn their string maps into breadcrumb data and event tags. Each captured
 * error or message also leaves a breadcrumb of its own.
 */
#include "CrashReporter.h"

#include "CrashReportClient.h"
#include "Persistence/AppSupportDirectory.h"
#include "TelemetryScrubber.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <atomic>
#include <typeinfo>

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#define QUELT_HAS_DEMANGLE 1
#endif

namespace {

// Set by the first configure call whatever its outcome, so later calls return early; only
// testing::reset clears it.
std::atomic<bool> configured{false};
std::atomic<bool> enabled{false};

// Both flags are needed because configured alone is true after a configure that declined to start
// the client.
bool isOn()
{
    return configured.load() && enabled.load();
}

CrashReportClient& client()
{
    return CrashReportClient::shared();
}

// A missing key or a non-text value such as a number gives an empty string, so callers that must
// tell these apart check the type themselves, as fromInfo does.
QString textOf(const QVariantMap& info, const char* key)
{
    const QVariant value = info.value(QString::fromLatin1(key));
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

QVariantMap dataOf(const QMap<QString, QString>& context)
{
    QVariantMap data;
    for (auto it = context.begin(); it != context.end(); ++it)
        data.insert(it.key(), it.value());
    return data;
}

// Maps and lists become compact JSON, e.g. a list of 1 and 2 becomes [1,2]; other values use
// QVariant's own text conversion, which is empty for types it cannot convert.
QString describe(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantMap:
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
    default:
        return value.toString();
    }
}

// Where the Itanium ABI demangler is available, a thrown std::runtime_error is reported as
// "std::runtime_error" rather than its mangled name; if demangling fails, or the header is absent,
// the raw typeid name is sent.
QString typeNameOf(const std::exception& error)
{
    const char* mangled = typeid(error).name();
#ifdef QUELT_HAS_DEMANGLE
    int status = 0;
    // The demangler allocates its result with malloc, so the buffer is released with free on both
    // paths; on failure it is null and free does nothing.
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    if (status == 0 && demangled) {
        QString name = QString::fromLatin1(demangled);
        std::free(demangled);
        return name;
    }
    std::free(demangled);
#endif
    return QString::fromLatin1(mangled);
}

// The category tag goes in first, so a context entry named "category" replaces it.
CrashReportScope eventScope(CrashReporter::Level level, const QString& category, const QMap<QString, QString>& context)
{
    CrashReportScope scope;
    scope.level = level;
    scope.tags.insert(QStringLiteral("category"), category);
    for (auto it = context.begin(); it != context.end(); ++it)
        scope.tags.insert(it.key(), it.value());
    return scope;
}

} // namespace

namespace CrashReporter {

bool BuildInfo::sendsRemoteEvents() const
{
    return environment.toLower() != QLatin1String("testing");
}

BuildInfo BuildInfo::fromInfo(const QVariantMap& info, const std::optional<QString>& environmentVariable,
                              const QString& platform, const QString& defaultEnvironment)
{
    const QString buildNumber = textOf(info, "CFBundleVersion");
    const QString shortVersion = textOf(info, "CFBundleShortVersionString");
    // Checked apart from textOf because an empty text value still counts as present: a
    // CFBundleVersion of "" gives an empty release, not "dev".
    const bool hasBuildNumber = info.value(QStringLiteral("CFBundleVersion")).typeId() == QMetaType::QString;
    const bool hasShortVersion = info.value(QStringLiteral("CFBundleShortVersionString")).typeId() == QMetaType::QString;

    BuildInfo build;
    build.platform = platform;
    // Example: a table with only CFBundleShortVersionString "2.1" gives release and version "2.1";
    // a table with neither key gives "dev" for both.
    build.release = hasBuildNumber ? buildNumber : hasShortVersion ? shortVersion : QStringLiteral("dev");
    build.version = hasShortVersion ? shortVersion : build.release;
    // A set variable wins even when empty, giving an empty environment, which still sends events
    // because only "testing" stops them.
    if (environmentVariable)
        build.environment = *environmentVariable;
    else if (info.value(QStringLiteral("QUELT_CRASH_ENV")).typeId() == QMetaType::QString)
        build.environment = textOf(info, "QUELT_CRASH_ENV");
    else
        build.environment = defaultEnvironment;
    return build;
}

BuildInfo BuildInfo::fromBundle(const QString& platform, const QString& defaultEnvironment)
{
    // The build's own information table, compiled in.
    const QVariantMap info{
        {QStringLiteral("CFBundleShortVersionString"), QStringLiteral(QUELT_APP_VERSION)},
        {QStringLiteral("CFBundleVersion"), QStringLiteral(QUELT_APP_BUILD)},
    };
    // isSet is asked separately because qEnvironmentVariable returns an empty string both for an
    // unset and for an empty variable.
    const std::optional<QString> variable = qEnvironmentVariableIsSet("QUELT_CRASH_ENV")
        ? std::optional(qEnvironmentVariable("QUELT_CRASH_ENV"))
        : std::nullopt;
    return fromInfo(info, variable, platform, defaultEnvironment);
}

std::optional<CrashReportEvent> beforeSend(CrashReportEvent event)
{
    // The user fields are cleared here because the scrubber only repairs surrogate halves in them
    // and would otherwise let them through.
    if (event.user) {
        event.user->email.reset();
        event.user->username.reset();
        event.user->ipAddress.reset();
    }
    return TelemetryScrubber::scrub(std::move(event));
}

QString spoolDirectory()
{
    return AppSupportDirectory::app() + QStringLiteral("/crash-reports");
}

void configure(const QString& dsn, const BuildInfo& buildInfo)
{
    // exchange marks the reporter configured and returns whether it already was, so of two racing
    // calls only one goes on.
    if (configured.exchange(true))
        return;
    // A testing build stays configured but disabled, so every other call does nothing until
    // testing::reset.
    if (!buildInfo.sendsRemoteEvents()) {
        enabled = false;
        return;
    }
    enabled = true;

    CrashReportOptions options;
    options.dsn = dsn;
    options.environment = buildInfo.environment;
    // E.g. platform "macos" and release "412" give "macos@412".
    options.releaseName = buildInfo.platform + QLatin1Char('@') + buildInfo.release;
    options.tracesSampleRate = 0.2;
    options.autoSessionTracking = true;
    options.captureFailedRequests = false;
    options.appHangTracking = true;
    options.crashHandler = true;
    options.attachStacktrace = true;
    options.maxBreadcrumbs = 200;
    options.beforeSend = &CrashReporter::beforeSend;
    options.spoolDirectory = spoolDirectory();
    client().start(std::move(options));

    client().setTag(QStringLiteral("platform"), buildInfo.platform);
    client().setTag(QStringLiteral("build.rev"), buildInfo.release);
    client().setTag(QStringLiteral("build.version"), buildInfo.version);
    client().setTag(QStringLiteral("build.env"), buildInfo.environment);
    // This passes the isOn check because enabled was set above, before the client started.
    breadcrumb(QStringLiteral("crash reporting configured"), QStringLiteral("lifecycle"),
               QVariantMap{{QStringLiteral("platform"), buildInfo.platform},
                           {QStringLiteral("release"), buildInfo.release},
                           {QStringLiteral("environment"), buildInfo.environment}});
}

void configure(const QString& dsn, const QString& environment)
{
    // This overload always reports the platform as "macos" and takes version and build number from
    // the compiled-in table.
    configure(dsn, BuildInfo::fromBundle(QStringLiteral("macos"), environment));
}

void setUser(const QString& id, const std::optional<QString>& tier, const QMap<QString, QString>& extra)
{
    if (!isOn())
        return;
    QVariantMap data = dataOf(extra);
    if (tier)
        data.insert(QStringLiteral("tier"), *tier);
    CrashReportUser user;
    user.id = id;
    // An empty map leaves the optional data unset rather than sending an empty object.
    if (!data.isEmpty())
        user.data = data;
    client().setUser(user);
}

void clearUser()
{
    if (isOn())
        client().setUser(std::nullopt);
}

void setContext(const QString& key, const QVariantMap& value)
{
    if (isOn())
        client().setContext(key, value);
}

void setTag(const QString& key, const QString& value)
{
    if (isOn())
        client().setTag(key, value);
}

void breadcrumb(const QString& message, const QString& category, const std::optional<QVariantMap>& data, Level level)
{
    if (!isOn())
        return;
    CrashReportBreadcrumb crumb;
    crumb.level = level;
    crumb.category = category;
    crumb.message = message;
    crumb.data = data;
    client().addBreadcrumb(std::move(crumb));
}

void crumb(const QString& message, const QString& category, const std::optional<QVariantMap>& data)
{
    breadcrumb(message, category, data, Level::info);
}

void warn(const QString& message, const QString& category, const std::optional<QVariantMap>& data)
{
    breadcrumb(message, category, data, Level::warning);
}

void error(const QString& message, const QString& category, const std::optional<QVariantMap>& data)
{
    // Each value is turned into text with describe, so both the event's tags and its breadcrumb
    // carry strings.
    QMap<QString, QString> context;
    if (data)
        for (auto it = data->begin(); it != data->end(); ++it)
            context.insert(it.key(), describe(it.value()));
    captureMessage(message, category, context, Level::error);
}

void capture(const std::exception& error, const QString& category, const QMap<QString, QString>& context, Level level)
{
    if (!isOn())
        return;
    const QString description = QString::fromUtf8(error.what());
    // The breadcrumb is added before the event is captured, with the context as its data and the
    // exception's what() text prefixed by "error: ".
    breadcrumb(QStringLiteral("error: ") + description, category, dataOf(context), level);
    client().captureError(CrashReportException{typeNameOf(error), description}, eventScope(level, category, context));
}

void captureMessage(const QString& message, const QString& category, const QMap<QString, QString>& context, Level level)
{
    if (!isOn())
        return;
    breadcrumb(message, category, dataOf(context), level);
    client().captureMessage(message, eventScope(level, category, context));
}

void flush()
{
    if (isOn())
        client().flush(2000);
}

namespace testing {

void reset()
{
    // The flags are cleared before the client is reset, so calls made meanwhile return at isOn.
    configured = false;
    enabled = false;
    client().resetForTesting();
}

bool isConfigured()
{
    return configured.load();
}

bool isEnabled()
{
    return enabled.load();
}

} // namespace testing

} // namespace CrashReporter
