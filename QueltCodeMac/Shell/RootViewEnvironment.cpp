/*
 * Wires the live services: the dev status reporter, the system clipboard, the message-box
 * presenter and the real clock.
 */
#include "RootViewEnvironment.h"

#include "DevLoopReporter.h"

RootViewEnvironment RootViewEnvironment::live()
{
    return RootViewEnvironment{
        .record = [](const QString& phase, const std::optional<QString>& detail) { DevLoopReporter::record(phase, detail); },
        .pasteboard = Pasteboard::live(),
        .presentDeletionAlert = liveDeletionAlertPresenter(),
        .clock = Clock::live(),
    };
}
