#pragma once

#include "ThemeColor.h"

#include <QString>

#include <vector>

// One colour palette of the interface. Eight are built in; the state keeps the chosen one by `id`.
// Each built-in palette is created once, on first use (thread-safe), and lives for the process.
struct AppTheme {
    QString id;
    QString name;
    QString icon; // a system symbol name (see IconRegistry)
    ThemeColor background;
    ThemeColor backgroundPanel;
    ThemeColor backgroundElement;
    ThemeColor text;
    ThemeColor textSecondary;
    ThemeColor textTertiary;
    ThemeColor accent;
    ThemeColor secondary;
    ThemeColor border;
    ThemeColor userBubble;
    ThemeColor toolCard;
    ThemeColor reasoningBg;
    ThemeColor reasoningBorder;
    ThemeColor success;
    ThemeColor error;
    ThemeColor warning;

    bool operator==(const AppTheme&) const = default;

    static const AppTheme& midnight();
    static const AppTheme& nord();
    static const AppTheme& catppuccin();
    static const AppTheme& dracula();
    static const AppTheme& tokyoNight();
    static const AppTheme& matrix();
    static const AppTheme& gruvbox();
    static const AppTheme& cyberpunk();

    // The eight in picker order: midnight, nord, catppuccin, dracula, tokyonight, matrix, gruvbox, cyberpunk.
    static const std::vector<AppTheme>& allThemes();

    // The first theme whose id equals `id` exactly (letter case counts); midnight when none does.
    static const AppTheme& forId(const QString& id);
};
