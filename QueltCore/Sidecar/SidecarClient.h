#pragma once

#include "Models/SidecarExit.h"
#include "Models/SidecarLaunchConfiguration.h"
#include "Models/SidecarRuntimeDescriptor.h"
#include "Async/CancellationToken.h"

#include <qcoro/qcorotask.h>

#include <functional>

// The engine's lifecycle as the reducer sees it: make the default launch configuration, start the
// engine (or get the one running), stop it.
struct SidecarClient {
    // Throws SidecarBootstrapError.
    std::function<SidecarLaunchConfiguration()> makeDefaultConfiguration;
    // Throws SidecarBootstrapError, or CancellationError when the token fires.
    std::function<QCoro::Task<SidecarRuntimeDescriptor>(SidecarLaunchConfiguration, CancellationToken)> start;
    // Never throws.
    std::function<QCoro::Task<>()> stop;
    // How the engine of the descriptor ended by itself; none once it was stopped (or when it is not
    // the engine running). CancellationError when the token fires.
    std::function<QCoro::Task<std::optional<SidecarExit>>(SidecarRuntimeDescriptor, CancellationToken)> waitForExit;

    // Bound to the configuration factory and the shared supervisor.
    static SidecarClient live();
    // A placeholder configuration; every start fails, stop does nothing, no engine ever ends.
    static SidecarClient test();
};
