#pragma once

#include "Json.h"

#include <QString>

#include <array>
#include <optional>

// The interface language. Stored (preferences) and encoded as its raw value, "en" or "ru".
enum class AppLanguage { en, ru };

template <>
struct json::EnumNames<AppLanguage> {
    static constexpr std::array<std::pair<AppLanguage, std::string_view>, 2> table{{
        {AppLanguage::en, "en"},
        {AppLanguage::ru, "ru"},
    }};
};

// The user-facing messages the core logic produces itself, in declaration order.
enum class AppLanguageCopyKey {
    aiEngineStarting,
    modelUnreachable,
    projectFolderRequired,
    zaiKeyMissing,
    shareFailedPrefix,
    relayPrefix,
    unknownError,
    deleteFailedPrefix,
    deleteUnavailable,
    authInvitationRequired,
    authAccountSuspended,
    authAccountPendingDeletion,
    authConsentRequired,
    authEmailNotConfigured,
    authPasswordNotSet,
    authInvalidCredentials,
    authCurrentPasswordRequired,
    authCurrentPasswordInvalid,
    authWeakPassword,
    authMagicLinkExpired,
    authMagicLinkFailed,
    passwordSaved,
    passwordRemoved,
    passwordMismatch,
    passwordTooShort,
    passwordCurrentRequired,
    adminDashboard,
    previewDeployRequiresSignIn,
};

namespace appLanguage {

inline constexpr std::size_t copyKeyCount = 28;

// Every language in picker order: English, then Russian.
constexpr std::array<AppLanguage, 2> allCases() { return json::allCases<AppLanguage>(); }

// Every message key in declaration order.
std::array<AppLanguageCopyKey, copyKeyCount> allCopyKeys();

// "en" or "ru".
QString rawValue(AppLanguage language);

// Exactly "en" or "ru"; letter case counts and nothing is trimmed.
std::optional<AppLanguage> fromRawValue(QStringView text);

// The brand name of the GLM coding-plan provider (key id "z-ai"), as the provider-key settings
// show it; the missing-key message names it too.
QString zaiProviderDisplayName();

// The text of `key` in `language`. Total: every key has a text in both languages. The prefix keys
// give only the start of a longer message; the caller adds its own punctuation and details.
QString text(AppLanguage language, AppLanguageCopyKey key);

} // namespace appLanguage
