/*
 * Gives text forms for two enumerations and reads a stored permission mode. The record macros at
 * the end match the header's extern declarations for the four JSON records.
 */
#include "AppFeatureStateTypes.h"

#include <QDebug>

namespace AppFeature {

QString label(PermissionMode mode)
{
    switch (mode) {
    case PermissionMode::autopilot:
        return QStringLiteral("Autopilot");
    case PermissionMode::smart:
        return QStringLiteral("Smart");
    case PermissionMode::manual:
        return QStringLiteral("Manual");
    }
    // Reached only for a value outside the three enumerators, which gives empty text.
    return {};
}

std::optional<PermissionMode> permissionModeFromStored(const std::optional<QString>& stored)
{
    if (!stored || stored->isEmpty())
        return std::nullopt;
    // Parsed by the names in the header's EnumNames table, e.g. "smart", not by the display
    // labels.
    auto mode = json::fromString<PermissionMode>(*stored);
    if (!mode)
        qWarning().noquote() << QStringLiteral("[QueltCode] ignoring unknown permission mode: ") + *stored;
    return mode;
}

QString toString(PasswordStatus status)
{
    switch (status) {
    case PasswordStatus::idle:
        return QStringLiteral("idle");
    case PasswordStatus::saving:
        return QStringLiteral("saving");
    case PasswordStatus::saved:
        return QStringLiteral("saved");
    case PasswordStatus::failed:
        return QStringLiteral("failed");
    }
    return {};
}

} // namespace AppFeature

QUELT_JSON_RECORD(AppFeature::Selection);
QUELT_JSON_RECORD(AppFeature::PendingDeletionTarget);
QUELT_JSON_RECORD(AppFeature::SelectedLocation);
QUELT_JSON_RECORD(AppFeature::SessionWithLocation);
