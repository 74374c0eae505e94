#pragma once

#include "Models/SidecarRuntimeDescriptor.h"
#include "Sidecar/SidecarSupervisor.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

// The real engine for one test: its own temporary home with the app's profile prepared in it, a
// project folder, and the engine started through the supervisor without capabilities (as root it
// would otherwise write its read-only global folder and fetch a plugin from the registry).
// `configContent`, when given, goes to OPENCODE_CONFIG_CONTENT (to point the model provider at a
// TestModelServer). Stops the engine when destroyed.
class RealEngine {
public:
    explicit RealEngine(std::optional<QByteArray> configContent = std::nullopt);
    ~RealEngine();
    RealEngine(const RealEngine&) = delete;
    RealEngine& operator=(const RealEngine&) = delete;

    // False (with the reason) when the engine is not installed or did not start.
    bool started() const { return m_descriptor.has_value(); }
    QString failure() const { return m_failure; }

    const SidecarRuntimeDescriptor& descriptor() const { return *m_descriptor; }
    // The project folder the engine works in (canonical, as the engine reports it).
    QString projectDir() const { return m_projectDir; }
    // The engine's supervisor, for tests of how it ends.
    SidecarSupervisor& supervisor() { return *m_supervisor; }

    static bool installed();

private:
    QTemporaryDir m_root;
    QString m_projectDir;
    std::unique_ptr<SidecarSupervisor> m_supervisor;
    std::optional<SidecarRuntimeDescriptor> m_descriptor;
    QString m_failure;
};
