/*
 * Holds the current theme and language and signals when either one changes.
 */
#include "UiContext.h"

UiContext::UiContext(QObject* parent) : QObject(parent), m_theme(AppTheme::midnight()) {}

void UiContext::setTheme(const AppTheme& theme)
{
    // An equal theme emits nothing, so views do not restyle.
    if (theme == m_theme)
        return;
    m_theme = theme;
    Q_EMIT themeChanged();
}

void UiContext::setLanguage(AppLanguage language)
{
    if (language == m_language)
        return;
    m_language = language;
    Q_EMIT languageChanged();
}
