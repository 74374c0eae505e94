/*
 * Reads the process environment, the home folder and the current folder to build the engine's
 * launch configuration. Each QUELT_SIDECAR_* variable overrides one field, and the numeric ones
 * are parsed strictly and fall back when malformed. The working directory comes from an override,
 * a fixed set of folders under home, or a walk up from the current folder to one holding the
 * marker file. The executable is either the override or the bundled one. The password and username
 * are passed on to the engine through its environment.
 */
#include "SidecarConfigurationFactory.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>
#include <QtDebug>

#include <cmath>
#include <pwd.h>
#include <unistd.h>

namespace SidecarConfigurationFactory {

namespace {

// The file whose presence marks a folder as the workspace root.
const QString kMarker = QStringLiteral("packages/opencode/package.json");

// An integer is an optional sign and decimal digits with nothing around them.
std::optional<qint64> parseInteger(const QString& text)
{
    // The pattern admits only a sign and digits, so " 42", "4.2" and "" fail. ok then catches
    // overflow: "99999999999999999999" gives nullopt.
    static const QRegularExpression form(QStringLiteral("^[+-]?[0-9]+$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<quint64> parseUnsigned(const QString& text)
{
    // Only an optional plus sign and digits are accepted, so "-5" gives nullopt.
    static const QRegularExpression form(QStringLiteral("^\\+?[0-9]+$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const quint64 value = text.toULongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<double> parseDouble(const QString& text)
{
    if (text.isEmpty() || text.trimmed() != text)
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<QString> variable(const QProcessEnvironment& environment, const QString& name)
{
    // Keeps unset apart from set-but-empty. For example, QUELT_SIDECAR_USERNAME set to "" gives an
    // empty username, because the caller's default applies only when the variable is unset.
    if (!environment.contains(name))
        return std::nullopt;
    return environment.value(name);
}

// The engine guards its API with Basic authentication only, so it must never listen beyond this machine.
QString loopbackHostname(const QProcessEnvironment& environment)
{
    const auto hostname = variable(environment, QStringLiteral("QUELT_SIDECAR_HOSTNAME"));
    if (!hostname)
        return QStringLiteral("127.0.0.1");
    for (const char* loopback : {"127.0.0.1", "::1", "localhost"})
        if (*hostname == QLatin1StringView(loopback))
            return *hostname;
    throw SidecarBootstrapError::processLaunchFailed(
        QStringLiteral("QUELT_SIDECAR_HOSTNAME is \"") + *hostname
        + QStringLiteral("\"; the engine may listen only on loopback: 127.0.0.1, ::1 or localhost."));
}

QString newLaunchToken()
{
    // A fresh random UUID as 36 upper-case characters, used as the Basic password.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Walks up from `start` to the file-system root looking for the folder that holds the marker.
QString resolveWorkspaceRoot(const QString& start)
{
    // The path is cleaned and made absolute, so the parent step below ends at the root instead of
    // looping on a relative path.
    QString current = QDir::cleanPath(QDir(start).absolutePath());
    while (true) {
        if (QFileInfo::exists(current + QLatin1Char('/') + kMarker))
            return current;
        const QString parent = QFileInfo(current).path();
        // At "/" the parent is "/" itself, which ends the walk. If no marker is found anywhere,
        // workspaceNotFound is thrown.
        if (parent == current || current == QStringLiteral("/"))
            break;
        current = parent;
    }
    throw SidecarBootstrapError::workspaceNotFound(start);
}

QString workspaceRoot(const ProcessInfo& info)
{
    // The override is taken as given, without checking that the folder exists.
    if (auto root = variable(info.environment, QStringLiteral("QUELT_WORKSPACE_ROOT")))
        return *root;
    const QString home = info.homeDirectory;
    for (const char* candidate : {"/Documents/Code/quelt-code", "/Developer/quelt-code", "/Projects/quelt-code"}) {
        const QString folder = home + QLatin1String(candidate);
        if (QFileInfo::exists(folder + QStringLiteral("/packages/opencode/package.json")))
            return folder;
    }
    // A missing workspace is not fatal here; the home folder is used instead.
    try {
        return resolveWorkspaceRoot(info.currentDirectory);
    } catch (const SidecarBootstrapError&) {
        return home;
    }
}

} // namespace

ProcessInfo ProcessInfo::current()
{
    return ProcessInfo{
        QProcessEnvironment::systemEnvironment(),
        platformHomeDirectory(),
        QDir::currentPath(),
        SidecarBundle::main(),
    };
}

QString platformHomeDirectory()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf may report no limit (-1), in which case a 16 KiB buffer is used.
    QByteArray buffer(size > 0 ? size : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    // No entry (found is null), a failed lookup or an empty home field all fall back to Qt's home
    // path.
    if (getpwuid_r(getuid(), &entry, buffer.data(), std::size_t(buffer.size()), &found) == 0 && found
        && found->pw_dir && *found->pw_dir)
        return QFile::decodeName(found->pw_dir);
    return QDir::homePath();
}

SidecarLaunchConfiguration defaultOpencodeDevelopmentConfiguration(const ProcessInfo& info)
{
    const QProcessEnvironment& env = info.environment;
    SidecarLaunchConfiguration configuration;

    // An empty password would start the engine without authentication; it gets a fresh one instead.
    const auto password = variable(env, QStringLiteral("QUELT_SIDECAR_PASSWORD"));
    configuration.launchToken = password && !password->isEmpty() ? *password : newLaunchToken();
    configuration.username = variable(env, QStringLiteral("QUELT_SIDECAR_USERNAME")).value_or(QStringLiteral("queltcode"));
    // Checked before anything else is resolved, so a non-loopback host fails before the workspace
    // search runs.
    configuration.hostname = loopbackHostname(env);
    if (auto port = variable(env, QStringLiteral("QUELT_SIDECAR_PORT")))
        configuration.preferredPort = parseInteger(*port);
    if (auto timeout = variable(env, QStringLiteral("QUELT_SIDECAR_TIMEOUT_SECONDS")))
        configuration.startupTimeoutSeconds = parseDouble(*timeout).value_or(20.0);
    if (auto interval = variable(env, QStringLiteral("QUELT_SIDECAR_INTERVAL_MS")))
        configuration.healthcheckIntervalMilliseconds = parseUnsigned(*interval).value_or(250);
    if (auto budget = variable(env, QStringLiteral("QUELT_SIDECAR_RETRY_BUDGET")))
        configuration.startupRetryBudget = parseInteger(*budget).value_or(5);

    // Resolved before the executable branch so that QUELT_SIDECAR_WORKDIR can replace it, which
    // happens only when the executable override is set.
    QString root = workspaceRoot(info);

    const QString bundled = info.bundle.engineExecutablePath();
    const QFileInfo bundledInfo(bundled);
    const bool bundledIsExecutable = bundledInfo.isFile() && bundledInfo.isExecutable();

    if (auto executable = variable(env, QStringLiteral("QUELT_SIDECAR_EXECUTABLE"))) {
        configuration.executablePath = *executable;
        if (auto arguments = variable(env, QStringLiteral("QUELT_SIDECAR_ARGS"))) {
            static const QRegularExpression whitespace(QStringLiteral("\\s+"));
            // Split on whitespace without quoting: "serve --port 4096" gives three arguments, and
            // an empty value gives none rather than "serve".
            configuration.arguments = arguments->split(whitespace, Qt::SkipEmptyParts);
        } else {
            configuration.arguments = {QStringLiteral("serve")};
        }
        if (auto workdir = variable(env, QStringLiteral("QUELT_SIDECAR_WORKDIR")))
            root = *workdir;
        qInfo().noquote() << QStringLiteral("[QueltCode] sidecar: env override ") + configuration.executablePath;
    } else if (bundledIsExecutable) {
        configuration.executablePath = bundled;
        configuration.arguments = {QStringLiteral("serve")};
        qInfo().noquote() << QStringLiteral("[QueltCode] sidecar: bundled standalone ") + bundled;
    } else {
        throw SidecarBootstrapError::processLaunchFailed(
            QStringLiteral("OpenCode engine not bundled at ") + bundled
            + QStringLiteral(". Install it with scripts/install-engine.sh ") + info.bundle.resourcesPath
            + QStringLiteral(" (scripts/start.sh installs it too)."));
    }

    configuration.healthcheckPath =
        variable(env, QStringLiteral("QUELT_SIDECAR_HEALTH_PATH")).value_or(QStringLiteral("/global/health"));
    // The password and username reach the engine through its environment, matching this
    // configuration's launchToken and username.
    configuration.environment = {
        {QStringLiteral("OPENCODE_SERVER_PASSWORD"), configuration.launchToken},
        {QStringLiteral("OPENCODE_SERVER_USERNAME"), configuration.username},
    };
    configuration.workingDirectory = root;
    return configuration;
}

} // namespace SidecarConfigurationFactory
