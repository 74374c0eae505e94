#pragma once

#include <QtGlobal>

// How a running engine ended by itself (not at the supervisor's hand).
struct SidecarExit {
    qint32 pid = 0;
    // The exit status; for an engine ended by a signal, the signal's number.
    int code = 0;
    bool bySignal = false;

    bool operator==(const SidecarExit&) const = default;
};
