/*
 * Composes interface texts that carry a value. Each function builds its English and Russian forms,
 * and LanguageText::pick returns the Russian one only for AppLanguage::ru.
 */
#include "L10n.h"

#include "Support/LanguageText.h"

namespace L10n {

using LanguageText::pick;

QString permissionTitle(AppLanguage language, const QString& permission)
{
    // Comparisons are exact, so "Bash" or "bash " matches none of these and falls through
    // unchanged.
    if (permission == u"bash")
        return pick(language, QStringLiteral("Run command"), QStringLiteral("Запустить команду"));
    if (permission == u"write")
        return pick(language, QStringLiteral("Create file"), QStringLiteral("Создать файл"));
    if (permission == u"edit")
        return pick(language, QStringLiteral("Edit file"), QStringLiteral("Изменить файл"));
    if (permission == u"read")
        return pick(language, QStringLiteral("Read file"), QStringLiteral("Прочитать файл"));
    return permission;
}

QString awaitingMagicLink(AppLanguage language, const QString& email)
{
    // Both sentences are built before pick chooses. `email` sits between the fixed parts,
    // untrimmed and unescaped.
    return pick(language,
                QStringLiteral("We sent a sign-in link to ") + email + QStringLiteral(". Open it to finish signing in."),
                QStringLiteral("Мы отправили ссылку для входа на ") + email
                    + QStringLiteral(". Откройте её, чтобы завершить вход."));
}

QString deletionMessage(AppLanguage language, const std::optional<QString>& chatTitle)
{
    // Trimming first means a title made only of spaces counts as absent, while " Plan " reads
    // "Plan".
    const QString trimmed = chatTitle ? chatTitle->trimmed() : QString();
    const QString title = trimmed.isEmpty() ? pick(language, QStringLiteral("New Chat"), QStringLiteral("Новый чат"))
                                            : trimmed;
#ifdef Q_OS_MACOS
    // Each tail opens with the closing quote that pairs with the opening one added on return:
    // curly quotes in English, guillemets in Russian.
    const char* english = "\u201D will be permanently removed from this Mac.";
    const char* russian = "\u00BB будет безвозвратно удалён с этого Mac.";
#else
    const char* english = "\u201D will be permanently removed from this computer.";
    const char* russian = "\u00BB будет безвозвратно удалён с этого компьютера.";
#endif
    // With the title "Plan" in English on macOS this gives “Plan” will be permanently removed from
    // this Mac. The tails are decoded as UTF-8.
    return pick(language, QStringLiteral("\u201C") + title + QString::fromUtf8(english),
                QStringLiteral("\u00AB") + title + QString::fromUtf8(russian));
}

QString settingsMenuItem(AppLanguage language)
{
    return pick(language, QStringLiteral("Settings\u2026"), QStringLiteral("Настройки\u2026"));
}

QString quitMenuItem(AppLanguage language)
{
    return pick(language, QStringLiteral("Quit QueltCode"), QStringLiteral("Выйти из QueltCode"));
}

QString checkForUpdatesMenuItem()
{
    return QStringLiteral("Check for Updates\u2026");
}

} // namespace L10n
