#pragma once

#include "Models/AppLanguage.h"

#include <QString>

// The one choice every text table makes: the Russian text in Russian, the English one otherwise.
namespace LanguageText {

inline QString pick(AppLanguage language, const char* english, const char* russian)
{
    return QString::fromUtf8(language == AppLanguage::ru ? russian : english);
}

inline QString pick(AppLanguage language, const QString& english, const QString& russian)
{
    return language == AppLanguage::ru ? russian : english;
}

} // namespace LanguageText
