#pragma once

#include "Models/AppLanguage.h"

#include <QString>

// The English and Russian texts of the welcome screen.
namespace WelcomeTexts {

QString title(AppLanguage language);              // "What would you like to build?"
QString engineStarting(AppLanguage language);     // "Starting AI engine..."
QString openProjectFolder(AppLanguage language);  // header button; chip label without a folder
QString chooseProjectFolder(AppLanguage language); // folder panel message; chip tooltip without a folder
QString needsYourInput(AppLanguage language);     // heading of the waiting chats, shown upper-cased
QString needsInput(AppLanguage language);         // badge of one waiting chat
QString newChat(AppLanguage language);            // a waiting chat without a title
QString working(AppLanguage language);            // the line under a prompt on its way
QString placeholder(AppLanguage language);        // "Describe a task or ask a question…"
QString send(AppLanguage language);

} // namespace WelcomeTexts
