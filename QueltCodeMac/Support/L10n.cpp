#include "L10n.h"

namespace L10n {

namespace {

QString pick(AppLanguage language, const QString& english, const QString& russian)
{
    return language == AppLanguage::ru ? russian : english;
}

} // namespace

QString permissionTitle(AppLanguage language, const QString& permission)
{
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
    return pick(language,
                QStringLiteral("We sent a sign-in link to ") + email + QStringLiteral(". Open it to finish signing in."),
                QStringLiteral("Мы отправили ссылку для входа на ") + email
                    + QStringLiteral(". Откройте её, чтобы завершить вход."));
}

QString deletionMessage(AppLanguage language, const std::optional<QString>& chatTitle)
{
    const QString trimmed = chatTitle ? chatTitle->trimmed() : QString();
    const QString title = trimmed.isEmpty() ? pick(language, QStringLiteral("New Chat"), QStringLiteral("Новый чат"))
                                            : trimmed;
    return pick(language,
                QStringLiteral("\u201C") + title + QStringLiteral("\u201D will be permanently removed from this Mac."),
                QStringLiteral("\u00AB") + title + QStringLiteral("\u00BB будет безвозвратно удалён с этого Mac."));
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
