#pragma once

// The model and tool providers whose API keys the user enters (onboarding and the settings screen):
// their keychain account ids, the GLM coding-plan provider's brand, and where each provider hands
// out keys.
namespace ProviderCatalog {

// Keychain accounts, in the order the key forms list them. The first four reach the engine;
// "openai" is stored only.
inline constexpr const char* zaiId = "z-ai";
inline constexpr const char* geminiId = "gemini";
inline constexpr const char* exaId = "exa";
inline constexpr const char* context7Id = "context7";
inline constexpr const char* openaiId = "openai";

// The GLM coding-plan provider ("z-ai"): its brand name and its web site's host.
inline constexpr const char* zaiName = "Z.ai";
inline constexpr const char* zaiHost = "z.ai";

// The pages where a signed-in user creates a key ("Get key").
inline constexpr const char* zaiKeyURL = "https://z.ai/manage-apikey/apikey-list";
inline constexpr const char* geminiKeyURL = "https://aistudio.google.com/apikey";
inline constexpr const char* exaKeyURL = "https://dashboard.exa.ai/api-keys";
inline constexpr const char* context7KeyURL = "https://context7.com/dashboard";
inline constexpr const char* openaiKeyURL = "https://platform.openai.com/api-keys";

} // namespace ProviderCatalog
