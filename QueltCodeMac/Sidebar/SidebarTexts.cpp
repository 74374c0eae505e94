/*
 * Each function passes `pick` the English text first and the Russian one second, along with the
 * language to choose by.
 */
#include "SidebarTexts.h"

#include "Support/LanguageText.h"

namespace SidebarTexts {

using LanguageText::pick;

QString chats(AppLanguage l) { return pick(l, "Chats", "Чаты"); }
QString newChat(AppLanguage l) { return pick(l, "New Chat", "Новый чат"); }
QString chooseProjectFolder(AppLanguage l) { return pick(l, "Choose project folder", "Выберите папку проекта"); }
QString loading(AppLanguage l) { return pick(l, "Loading...", "Загрузка..."); }
QString noChatsYet(AppLanguage l)
{
    return pick(l, "No chats yet. Tap \u00ab+\u00bb to start.", "Пока нет чатов. Нажмите \u00ab+\u00bb, чтобы начать.");
}
QString deleteChat(AppLanguage l) { return pick(l, "Delete", "Удалить"); }
QString chatMenu(AppLanguage l) { return pick(l, "Chat actions", "Действия с чатом"); }

} // namespace SidebarTexts
