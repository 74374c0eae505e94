#pragma once

#include <QString>

#include <optional>

// The four provider keys handed to the engine's profile at every engine start, as the provider-key
// store loads them from the keychain. The engine profile code (SidecarInstructionsConfig) includes
// this header rather than declaring its own.
namespace SidecarInstructionsConfig {

struct ProviderKeys {
    std::optional<QString> exa;
    std::optional<QString> context7;
    std::optional<QString> gemini;
    std::optional<QString> zAi; // the GLM coding-plan provider, "z-ai"

    bool operator==(const ProviderKeys&) const = default;
};

} // namespace SidecarInstructionsConfig
