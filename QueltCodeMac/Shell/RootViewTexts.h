#pragma once

#include "Models/AppLanguage.h"

#include <QString>

// The root view's own texts, English and Russian.
namespace RootViewTexts {

QString sidebarTitle(AppLanguage language);
QString deleteChatTitle(AppLanguage language);
QString cancelButton(AppLanguage language);
QString deleteButton(AppLanguage language);
QString shareLinkCopied(AppLanguage language);
QString copyButton(AppLanguage language);

} // namespace RootViewTexts
