#pragma once

#include "Models/AppLanguage.h"
#include "State/AppFeatureStateTypes.h"

#include <QString>

// The English and Russian texts of the chat composer and its project chip.
namespace ComposerTexts {

QString placeholder(AppLanguage language);     // "What would you like to build?"
QString attachFiles(AppLanguage language);     // attach tooltip and file panel message
QString send(AppLanguage language);            // send button's accessible name
QString stop(AppLanguage language);            // stop button's accessible name
QString modeName(AppLanguage language, AppFeature::PermissionMode mode);
QString modeSymbol(AppFeature::PermissionMode mode); // "bolt.circle", "brain", "hand.raised"

// Project chip: the folder's last component, or "No folder"; the tooltip "Local folder: <path>".
QString folderLabel(AppLanguage language, const QString& workspacePath);
QString folderHelp(AppLanguage language, const QString& workspacePath);
QString chatSegment(AppLanguage language);
QString filesSegment(AppLanguage language);

} // namespace ComposerTexts
