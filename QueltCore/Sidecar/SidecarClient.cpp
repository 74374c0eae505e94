#include "SidecarClient.h"

#include "Models/SidecarBootstrapError.h"
#include "SidecarConfigurationFactory.h"
#include "SidecarSupervisor.h"

#include <QDir>

SidecarClient SidecarClient::live()
{
    return SidecarClient{
        [] {
            return SidecarConfigurationFactory::defaultOpencodeDevelopmentConfiguration(
                SidecarConfigurationFactory::ProcessInfo::current());
        },
        [](SidecarLaunchConfiguration configuration, CancellationToken token) {
            return SidecarSupervisor::shared().start(std::move(configuration), std::move(token));
        },
        [] { return SidecarSupervisor::shared().stop(); },
        [](SidecarRuntimeDescriptor descriptor, CancellationToken token) -> QCoro::Task<std::optional<SidecarExit>> {
            // A descriptor without a process id has nothing to wait on: no exit is reported, and
            // the supervisor is not asked.
            if (!descriptor.pid)
                co_return std::nullopt;
            co_return co_await SidecarSupervisor::shared().waitForExit(*descriptor.pid, std::move(token));
        },
    };
}

SidecarClient SidecarClient::test()
{
    return SidecarClient{
        [] {
            SidecarLaunchConfiguration configuration;
            // Runs /usr/bin/env true, a command that exits at once; test()'s own start never
            // launches it.
            configuration.executablePath = QStringLiteral("/usr/bin/env");
            configuration.arguments = {QStringLiteral("true")};
            configuration.workingDirectory = QDir::currentPath();
            configuration.hostname = QStringLiteral("127.0.0.1");
            configuration.username = QStringLiteral("queltcode");
            configuration.launchToken = QStringLiteral("test-token");
            configuration.healthcheckPath = QStringLiteral("/global/health");
            configuration.startupTimeoutSeconds = 20;
            configuration.healthcheckIntervalMilliseconds = 250;
            configuration.startupRetryBudget = 5;
            return configuration;
        },
        [](SidecarLaunchConfiguration, CancellationToken) -> QCoro::Task<SidecarRuntimeDescriptor> {
            throw SidecarBootstrapError::processLaunchFailed(QStringLiteral("SidecarClient.testValue is not configured."));
            // Never reached. Its co_return makes the lambda a coroutine, so the error is thrown
            // when the task is awaited, not when start is called.
            co_return SidecarRuntimeDescriptor{};
        },
        []() -> QCoro::Task<> { co_return; },
        [](SidecarRuntimeDescriptor, CancellationToken) -> QCoro::Task<std::optional<SidecarExit>> {
            co_return std::nullopt;
        },
    };
}
