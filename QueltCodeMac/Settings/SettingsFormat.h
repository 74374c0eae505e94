#pragma once

#include "State/AppFeatureState.h"

#include <QString>
#include <QVariantMap>

// The settings sheet's rules over values, kept apart from the widgets so they can be read and
// tested on their own.
namespace SettingsFormat {

// 1 000 000 and up "1.3M", 1 000 and up "2K", else the plain number (negatives included).
QString formatTokens(qint64 count);
// "v1.2.3 (45)" from the build's information table; a missing or non-text key reads "1.0" / "1".
QString versionText(const QVariantMap& info);
// The signed-in profile lists a password.
bool hasPassword(const AppFeature::State& state);
// Both new drafts typed, nothing saving, and the current password typed when one is set.
bool canSavePassword(const AppFeature::State& state);
// The archive name proposed for a user id that comes from the cloud: "queltcode-<id>.zip", the id
// made safe as one file name (no separators, "..", control or reserved characters).
QString exportFileName(const QString& userID);

} // namespace SettingsFormat
