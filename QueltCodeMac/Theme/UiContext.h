#pragma once

#include "AppTheme.h"
#include "Models/AppLanguage.h"

#include <QObject>

// The palette and the interface language every view draws with. Only the root view writes them
// (from the state's theme id and language); views read them and restyle or retranslate when they
// change. Outside the root view they stay at midnight and English. Main-thread only.
class UiContext : public QObject {
    Q_OBJECT
public:
    explicit UiContext(QObject* parent = nullptr);

    const AppTheme& theme() const { return m_theme; }
    AppLanguage language() const { return m_language; }

    // Each signals only a real change.
    void setTheme(const AppTheme& theme);
    void setLanguage(AppLanguage language);

Q_SIGNALS:
    void themeChanged();
    void languageChanged();

private:
    AppTheme m_theme;
    AppLanguage m_language = AppLanguage::en;
};
