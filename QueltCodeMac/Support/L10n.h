#pragma once

#include "Models/AppLanguage.h"

#include <QString>

#include <optional>

// Interface texts composed from the language and one value, beside the keyed table of AppLanguage
// (which cannot carry arguments). Pure functions.
namespace L10n {

// "bash", "write", "edit", "read" (exact, case-sensitive) get a title; any other name is itself.
QString permissionTitle(AppLanguage language, const QString& permission);

// The sign-in screen's notice after a magic link was sent to `email` (taken as it is).
QString awaitingMagicLink(AppLanguage language, const QString& email);

// The body of the delete-chat question for a chat with this title; an absent or blank title reads
// "New Chat" / "Новый чат".
QString deletionMessage(AppLanguage language, const std::optional<QString>& chatTitle);

// The application menu's items.
QString settingsMenuItem(AppLanguage language);
QString quitMenuItem(AppLanguage language);
// English whatever the language.
QString checkForUpdatesMenuItem();

} // namespace L10n
