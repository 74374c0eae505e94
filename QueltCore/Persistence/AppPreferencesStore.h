#pragma once

#include "Models/AppLanguage.h"

#include <QDateTime>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QSettings;

// The user's preferences across runs, one settings key each under "quelt.preferences.". Every
// function opens the settings anew, reads or writes its one key and returns; nothing fails and
// nothing is cached. A missing key, or a value of another type, reads as the preference's default:
// Russian, no project folder, no recent folders, no permission mode, both flags off.
struct AppPreferencesStore {
    std::function<AppLanguage()> loadLanguage;
    std::function<void(AppLanguage)> saveLanguage;
    std::function<std::optional<QString>()> loadWorkspacePath;
    std::function<void(const QString&)> saveWorkspacePath;
    std::function<QStringList()> loadRecentWorkspaces;
    std::function<void(const QStringList&)> saveRecentWorkspaces;
    std::function<std::optional<QString>()> loadPermissionMode;
    std::function<void(const QString&)> savePermissionMode;
    std::function<bool()> loadOnboardingCompleted;
    std::function<void(bool)> saveOnboardingCompleted;
    std::function<bool()> loadDeveloperMode;
    std::function<void(bool)> saveDeveloperMode;
    std::function<QStringList()> loadRecentLocalDirectories;
    std::function<void(const QStringList&)> saveRecentLocalDirectories;
    // When this app last asked the cloud for a sign-in link, so a link opened after a relaunch is
    // still recognised as awaited; none removes the key. A value that is not a time reads as none.
    std::function<std::optional<QDateTime>()> loadMagicLinkRequestedAt;
    std::function<void(std::optional<QDateTime>)> saveMagicLinkRequestedAt;

    struct Keys {
        static inline const QString language = QStringLiteral("quelt.preferences.language");
        static inline const QString workspacePath = QStringLiteral("quelt.preferences.workspace_path");
        static inline const QString recentWorkspaces = QStringLiteral("quelt.preferences.recent_workspaces");
        static inline const QString permissionMode = QStringLiteral("quelt.preferences.permission_mode");
        static inline const QString onboardingCompleted = QStringLiteral("quelt.preferences.onboarding_completed");
        static inline const QString developerMode = QStringLiteral("quelt.preferences.developer_mode");
        static inline const QString recentLocalDirectories = QStringLiteral("quelt.preferences.recent_local_directories");
        static inline const QString magicLinkRequestedAt = QStringLiteral("quelt.preferences.magic_link_requested_at");
    };

    // The application's own settings (QSettings with the application's organization and name).
    static AppPreferencesStore live();
    // The same over the settings an opener gives, e.g. an INI file in a chosen folder.
    static AppPreferencesStore withSettings(std::function<std::unique_ptr<QSettings>()> openSettings);
    static AppPreferencesStore iniFile(const QString& path);
};
