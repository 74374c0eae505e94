#pragma once

#include "RootViewDeletionAlert.h"
#include "Async/Clock.h"
#include "Support/Pasteboard.h"

#include <QString>

#include <functional>
#include <optional>

// What the root view reaches outside itself; tests pass recorders so nothing blocks or leaks out.
struct RootViewEnvironment {
    // A record of the development status file (phase, detail).
    std::function<void(const QString& phase, const std::optional<QString>& detail)> record;
    Pasteboard pasteboard;
    DeletionAlertPresenter presentDeletionAlert;
    // Times the share banner.
    Clock clock;

    // The status file, the system clipboard, a message box, real time.
    static RootViewEnvironment live();
};
