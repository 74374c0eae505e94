#pragma once

#include "SidecarBundle.h"
#include "Security/ProviderKeys.h"

#include <QString>

#include <map>
#include <optional>
#include <utility>

// The engine's private profile under <home>/.config/queltcode: XDG folders of its own, the
// instruction files, opencode.json, and the variables that point the engine at them and hand it the
// provider keys. Synchronous; every file it writes is replaced atomically.
namespace SidecarInstructionsConfig {

struct Result {
    std::map<QString, QString> environment;
    QString configDirectory;
    bool wroteInstructions = false; // AGENTS.md was written by this call
    bool wroteConfig = false;       // opencode.json was written by this call

    bool operator==(const Result&) const = default;
};

// Brings the profile to its expected state and returns the engine's environment. Never fails:
// problems are logged and the engine starts with whatever the profile holds. `userId` and
// `accessToken` are not read; `workspaceRoot` is only a second place to find the instruction texts.
Result prepare(std::optional<QString> userId, std::optional<QString> accessToken,
               std::optional<QString> workspaceRoot, const ProviderKeys& providerKeys, bool developerMode,
               const SidecarBundle& bundle);

// <home>/.config/queltcode, <home> being $HOME when set and not empty, else the account's home.
QString configDirectory();

// Lays out the folders, deletes stale engine files and re-creates the empty read-only global
// configuration folder; returns the profile folder.
QString cleanRuntimeProfile();

// {"home", "config", "data", "cache", "state"} -> <configDir>/xdg/<key>.
std::map<QString, QString> xdgDirectories(const QString& configDir);

// Copies (enabled) or deletes (disabled) the developer-mode instructions at `target`; returns the
// path to list in opencode.json, if any, and whether the file was written.
std::pair<std::optional<QString>, bool> writeDeveloperInstructionsFile(const QString& target, bool enabled,
                                                                       const SidecarBundle& bundle,
                                                                       std::optional<QString> workspaceRoot);

std::optional<QString> developerInstructionsSource(const SidecarBundle& bundle, std::optional<QString> workspaceRoot);

// The bytes of opencode.json for the given instruction paths (sorted keys, pretty-printed, "/"
// written as "\/"): the same content always gives the same bytes.
QByteArray opencodeConfigBytes(const QStringList& instructionPaths);

} // namespace SidecarInstructionsConfig
