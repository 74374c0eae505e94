#pragma once

#include "Models/AppLanguage.h"

#include <QString>

// The English and Russian texts of the chat sidebar.
namespace SidebarTexts {

QString chats(AppLanguage language);               // the header's title
QString newChat(AppLanguage language);             // plus button tooltip; a chat without a title
QString chooseProjectFolder(AppLanguage language); // the folder panel's message
QString loading(AppLanguage language);             // no chats while the engine starts
QString noChatsYet(AppLanguage language);          // no chats once it runs
QString deleteChat(AppLanguage language);          // the row's menu item
QString chatMenu(AppLanguage language);            // the row menu's accessible name

} // namespace SidebarTexts
