#pragma once

#include "SettingsSection.h"

#include <vector>

class QPushButton;
class ThemeTile;

// The interface language (a two-segment picker) and the colour theme (a two-column grid of tiles).
// Both send their action on every click, the current choice included; the root view applies them.
class AppearanceSection : public SettingsSection {
    Q_OBJECT
public:
    AppearanceSection(AppStore& store, UiContext& context, QWidget* parent);

private:
    void retranslate() override;
    void restyle() override;
    void showLanguage(AppLanguage language);
    void showTheme(const QString& themeID);

    QLabel* m_languageLabel;
    QWidget* m_picker;
    std::vector<std::pair<AppLanguage, QPushButton*>> m_segments;
    std::vector<ThemeTile*> m_tiles;
};
