/*
 * Starts the real engine as a child process for tests. RealEngine prepares a profile under a home
 * inside its root folder, drops the capabilities children would inherit, and launches the engine
 * through a SidecarSupervisor, keeping its descriptor. Construction stops at the first step that
 * fails, with m_failure set. The destructor stops the supervisor only when one was made.
 */
#include "EngineTurnSupport.h"

#include "AsyncTestHelpers.h"
#include "ChildCapabilities.h"
#include "Sidecar/SidecarBundle.h"
#include "Sidecar/SidecarInstructionsConfig.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

namespace {

// HOME decides where the profile goes; it is put back once the profile is prepared.
class HomeOverride {
public:
    // Saves HOME before replacing it; the destructor writes the saved bytes back, so leaving the
    // enclosing scope restores it.
    explicit HomeOverride(const QString& home) : m_old(qgetenv("HOME")) { qputenv("HOME", home.toUtf8()); }
    ~HomeOverride() { qputenv("HOME", m_old); }

private:
    QByteArray m_old;
};

} // namespace

bool RealEngine::installed()
{
    return QFileInfo(QStringLiteral(QUELT_TEST_ENGINE_PATH)).isExecutable();
}

RealEngine::RealEngine(std::optional<QByteArray> configContent)
{
    if (!installed()) {
        m_failure = QStringLiteral("the engine is not installed at " QUELT_TEST_ENGINE_PATH);
        return;
    }
    // The canonical path is used so that the home and project paths built from it carry no
    // symbolic links.
    const QString root = QFileInfo(m_root.path()).canonicalFilePath();
    const QString home = root + QStringLiteral("/home");
    m_projectDir = root + QStringLiteral("/project");
    QDir().mkpath(home);
    QDir().mkpath(m_projectDir);

    SidecarInstructionsConfig::Result profile;
    {
        // The braces limit the HOME override to the profile's preparation; the engine itself is
        // started after HOME is put back.
        HomeOverride override(home);
        SidecarInstructionsConfig::ProviderKeys keys;
        keys.zAi = QStringLiteral("test-zai-key");
        profile = SidecarInstructionsConfig::prepare(std::nullopt, std::nullopt, std::nullopt, keys, false,
                                                     SidecarBundle::at(QFileInfo(QStringLiteral(QUELT_TEST_RESOURCES_DIR)).path(),
                                                                       QStringLiteral(QUELT_TEST_RESOURCES_DIR)));
    }

    // This runs before the supervisor starts the engine, so the engine is started without the
    // capabilities that were dropped.
    if (!dropCapabilitiesForChildren()) {
        m_failure = QStringLiteral("cannot drop the capabilities the engine would inherit");
        return;
    }

    SidecarLaunchConfiguration configuration;
    configuration.executablePath = QStringLiteral(QUELT_TEST_ENGINE_PATH);
    configuration.arguments = {QStringLiteral("serve")};
    configuration.workingDirectory = m_projectDir;
    configuration.hostname = QStringLiteral("127.0.0.1");
    configuration.username = QStringLiteral("opencode");
    // A fresh token for each engine serves as the server password set below.
    configuration.launchToken = QUuid::createUuid().toString(QUuid::WithoutBraces);
    configuration.healthcheckPath = QStringLiteral("/global/health");
    // It boots in 1 to 2 s when alone, in half a minute or more on a machine busy with other engines.
    configuration.startupTimeoutSeconds = 180;
    configuration.healthcheckIntervalMilliseconds = 50;
    configuration.startupRetryBudget = 1;
    configuration.environment = profile.environment;
    // The engine's server credentials come from the same username and token the configuration
    // holds.
    configuration.environment[QStringLiteral("OPENCODE_SERVER_USERNAME")] = configuration.username;
    configuration.environment[QStringLiteral("OPENCODE_SERVER_PASSWORD")] = configuration.launchToken;
    if (configContent)
        configuration.environment[QStringLiteral("OPENCODE_CONFIG_CONTENT")] = QString::fromUtf8(*configContent);

    m_supervisor = std::make_unique<SidecarSupervisor>(root + QStringLiteral("/opencode.pid"));
    try {
        // The 240000 ms bound is longer than the 180 s start-up timeout, so the supervisor's own
        // timeout ends the start first and its error reaches m_failure.
        m_descriptor = awaitTask(m_supervisor->start(configuration, {}), 240000);
    } catch (const std::exception& error) {
        m_failure = QStringLiteral("the engine did not start: ") + QString::fromUtf8(error.what());
    }
}

RealEngine::~RealEngine()
{
    if (m_supervisor) {
        try {
            // Any error from stopping, a timeout included, is swallowed so the destructor does not
            // throw.
            awaitTask(m_supervisor->stop(), 60000);
        } catch (...) {
        }
    }
}
