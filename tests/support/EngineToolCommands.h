#pragma once

#include "Models/SidecarRuntimeDescriptor.h"

#include <QList>
#include <QString>

class TestModelServer;

// Commands of the real engine's bash tool, for tests of what outlives the engine.
namespace engine_tools {

enum class Kind {
    // A shell that waits for a long sleep it started; the engine runs it in a session of its own,
    // which its own clean-up (dispose, abort) ends.
    plain,
    // As plain, but the shell hands the sleep to a second shell that leaves for a session of its
    // own (setsid) and ignores TERM: the engine's clean-up misses it, and only a kill of the whole
    // tree (its members found by descent or by the variable they inherited) ends it.
    stubborn,
};

// Has the engine's bash tool run `count` commands at once: one prompt in `project`, whose scripted
// reply (from `model`, which the engine must be pointed at, with bash allowed) calls the tool
// `count` times. Each command writes its pids to a file in `folder` named after `tag`. Returns the
// pids of every process of every command once all have started; on failure, fails the test and
// returns what it found.
QList<qint64> start(const SidecarRuntimeDescriptor& engine, TestModelServer& model, const QString& project,
                    const QString& folder, const QString& tag, Kind kind, int count = 3);

} // namespace engine_tools
