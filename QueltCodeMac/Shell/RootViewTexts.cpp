/*
 * Supplies the root view's fixed captions. Each function hands pick the English text and then the
 * Russian one, and pick returns the one for the given language.
 */
#include "RootViewTexts.h"

#include "Support/LanguageText.h"

namespace RootViewTexts {

using LanguageText::pick;

QString sidebarTitle(AppLanguage language)
{
    return pick(language, QStringLiteral("Code"), QStringLiteral("Код"));
}

QString deleteChatTitle(AppLanguage language)
{
    return pick(language, QStringLiteral("Delete chat?"), QStringLiteral("Удалить чат?"));
}

QString cancelButton(AppLanguage language)
{
    return pick(language, QStringLiteral("Cancel"), QStringLiteral("Отмена"));
}

QString deleteButton(AppLanguage language)
{
    return pick(language, QStringLiteral("Delete"), QStringLiteral("Удалить"));
}

QString shareLinkCopied(AppLanguage language)
{
    return pick(language, QStringLiteral("Share link copied!"), QStringLiteral("Ссылка скопирована!"));
}

QString copyButton(AppLanguage language)
{
    return pick(language, QStringLiteral("Copy"), QStringLiteral("Копировать"));
}

} // namespace RootViewTexts
