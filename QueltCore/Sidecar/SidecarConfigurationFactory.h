#pragma once

#include "Models/SidecarBootstrapError.h"
#include "Models/SidecarLaunchConfiguration.h"
#include "SidecarBundle.h"

#include <QProcessEnvironment>

// Builds the engine's launch configuration from the process environment (QUELT_SIDECAR_* and
// QUELT_WORKSPACE_ROOT), a search for a development workspace and the engine in the app's resources.
namespace SidecarConfigurationFactory {

// What the factory reads of the running process; tests pass their own.
struct ProcessInfo {
    QProcessEnvironment environment;
    QString homeDirectory;    // the account's home folder as the system reports it
    QString currentDirectory;
    SidecarBundle bundle;

    static ProcessInfo current();
};

// Throws SidecarBootstrapError (processLaunchFailed) when neither QUELT_SIDECAR_EXECUTABLE is set
// nor the engine executable sits in the bundle's resources.
SidecarLaunchConfiguration defaultOpencodeDevelopmentConfiguration(const ProcessInfo& processInfo);

// The home folder from the user database, falling back to $HOME only when that has no entry.
QString platformHomeDirectory();

} // namespace SidecarConfigurationFactory
