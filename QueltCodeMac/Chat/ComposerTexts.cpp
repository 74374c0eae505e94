/*
 * Supplies the composer's visible texts in the chosen language by passing an English and a Russian
 * string to LanguageText::pick, and maps each permission mode to a display name and a symbol name.
 * The folder helpers turn the workspace path into the project chip's label and its tooltip.
 */
#include "ComposerTexts.h"

#include "Support/LanguageText.h"

#include "Models/PathText.h"

namespace ComposerTexts {

using LanguageText::pick;

QString placeholder(AppLanguage l) { return pick(l, "What would you like to build?", "Что хотите создать?"); }
QString attachFiles(AppLanguage l) { return pick(l, "Select files to attach", "Выберите файлы для вложения"); }
QString send(AppLanguage l) { return pick(l, "Send", "Отправить"); }
QString stop(AppLanguage l) { return pick(l, "Stop", "Остановить"); }

QString modeName(AppLanguage l, AppFeature::PermissionMode mode)
{
    switch (mode) {
    case AppFeature::PermissionMode::autopilot:
        return pick(l, "Autopilot", "Автопилот");
    case AppFeature::PermissionMode::smart:
        return pick(l, "Smart", "Умный");
    case AppFeature::PermissionMode::manual:
        return pick(l, "Manual", "Ручной");
    }
    // Reached only when mode holds a value outside the three enumerators; the caller then gets an
    // empty string.
    return {};
}

QString modeSymbol(AppFeature::PermissionMode mode)
{
    switch (mode) {
    case AppFeature::PermissionMode::autopilot:
        return QStringLiteral("bolt.circle");
    case AppFeature::PermissionMode::smart:
        return QStringLiteral("brain");
    case AppFeature::PermissionMode::manual:
        return QStringLiteral("hand.raised");
    }
    // As with modeName, a value outside the three enumerators yields an empty symbol name.
    return {};
}

QString folderLabel(AppLanguage l, const QString& workspacePath)
{
    // An empty path means no folder, so the label is a fixed text; otherwise it is only the path's
    // last component, not the whole path.
    if (workspacePath.isEmpty())
        return pick(l, "No folder", "Без папки");
    return pathText::lastComponent(workspacePath);
}

QString folderHelp(AppLanguage l, const QString& workspacePath)
{
    // Without a folder there is no tooltip at all, rather than the prefix with nothing after it.
    if (workspacePath.isEmpty())
        return {};
    return pick(l, "Local folder: ", "Локальная папка: ") + workspacePath;
}

QString chatSegment(AppLanguage l) { return pick(l, "Chat", "Чат"); }
QString filesSegment(AppLanguage l) { return pick(l, "Files", "Файлы"); }

} // namespace ComposerTexts
