/*
 * Defines the built-in palettes, each a function-local static made on its first call. allThemes
 * holds a vector that copies all of them in picker order, and forId looks a palette up by id over
 * that vector, falling back to midnight.
 */
#include "AppTheme.h"

namespace {

// A constexpr helper so palette rows read as components. Opacity defaults to 1; rgb(124, 143, 255,
// 0.08) keeps those bytes and gets alphaF 0.08 when qColor converts it.
constexpr ThemeColor rgb(int red, int green, int blue, double opacity = 1.0)
{
    return ThemeColor{red, green, blue, opacity};
}

} // namespace

const AppTheme& AppTheme::midnight()
{
    // Initializers are positional in member order: id, name, icon; background, panel, element;
    // text, secondary and tertiary text; accent, secondary, border; user bubble, tool card,
    // reasoning background and border; success, error, warning. A member added to AppTheme with no
    // value here stays at its default, opaque black.
    static const AppTheme theme{
        QStringLiteral("midnight"), QStringLiteral("Midnight"), QStringLiteral("moon.stars"),
        rgb(12, 12, 12), rgb(21, 21, 21), rgb(31, 31, 31),
        rgb(232, 232, 232), rgb(136, 136, 136), rgb(74, 74, 74),
        rgb(124, 143, 255), rgb(92, 170, 239), rgb(42, 42, 42),
        rgb(124, 143, 255, 0.08), rgb(26, 26, 26), rgb(124, 143, 255, 0.05), rgb(124, 143, 255, 0.12),
        rgb(74, 222, 128), rgb(248, 113, 113), rgb(251, 191, 36),
    };
    return theme;
}

const AppTheme& AppTheme::nord()
{
    // Same layout as midnight. The rows must stay in member order, since a swapped pair still
    // compiles.
    static const AppTheme theme{
        QStringLiteral("nord"), QStringLiteral("Nord"), QStringLiteral("snowflake"),
        rgb(46, 52, 64), rgb(59, 66, 82), rgb(67, 76, 94),
        rgb(236, 239, 244), rgb(216, 222, 233), rgb(97, 110, 136),
        rgb(136, 192, 208), rgb(129, 161, 193), rgb(76, 86, 106),
        rgb(94, 129, 172, 0.15), rgb(59, 66, 82), rgb(136, 192, 208, 0.06), rgb(136, 192, 208, 0.15),
        rgb(163, 190, 140), rgb(191, 97, 106), rgb(235, 203, 139),
    };
    return theme;
}

const AppTheme& AppTheme::catppuccin()
{
    static const AppTheme theme{
        QStringLiteral("catppuccin"), QStringLiteral("Catppuccin"), QStringLiteral("cup.and.saucer"),
        rgb(30, 30, 46), rgb(24, 24, 37), rgb(49, 50, 68),
        rgb(205, 214, 244), rgb(166, 173, 200), rgb(88, 91, 112),
        rgb(203, 166, 247), rgb(137, 180, 250), rgb(69, 71, 90),
        rgb(137, 180, 250, 0.1), rgb(49, 50, 68), rgb(203, 166, 247, 0.06), rgb(203, 166, 247, 0.12),
        rgb(166, 227, 161), rgb(243, 139, 168), rgb(250, 179, 135),
    };
    return theme;
}

const AppTheme& AppTheme::dracula()
{
    static const AppTheme theme{
        QStringLiteral("dracula"), QStringLiteral("Dracula"), QStringLiteral("theatermask.and.paintbrush"),
        rgb(40, 42, 54), rgb(33, 34, 44), rgb(68, 71, 90),
        rgb(248, 248, 242), rgb(189, 189, 189), rgb(98, 114, 164),
        rgb(189, 147, 249), rgb(139, 233, 253), rgb(68, 71, 90),
        rgb(98, 114, 164, 0.2), rgb(52, 55, 70), rgb(189, 147, 249, 0.08), rgb(189, 147, 249, 0.18),
        rgb(80, 250, 123), rgb(255, 85, 85), rgb(241, 250, 140),
    };
    return theme;
}

const AppTheme& AppTheme::tokyoNight()
{
    // The id has no capital or space, unlike the name: forId("tokyonight") finds this palette, but
    // forId("Tokyo Night") gives midnight.
    static const AppTheme theme{
        QStringLiteral("tokyonight"), QStringLiteral("Tokyo Night"), QStringLiteral("building.2"),
        rgb(26, 27, 38), rgb(22, 22, 30), rgb(41, 46, 66),
        rgb(192, 202, 245), rgb(169, 177, 214), rgb(86, 95, 137),
        rgb(122, 162, 247), rgb(187, 154, 247), rgb(59, 66, 97),
        rgb(122, 162, 247, 0.1), rgb(36, 40, 59), rgb(187, 154, 247, 0.06), rgb(187, 154, 247, 0.12),
        rgb(158, 206, 106), rgb(247, 118, 142), rgb(224, 175, 104),
    };
    return theme;
}

const AppTheme& AppTheme::matrix()
{
    // Accent and success share the components (0, 255, 65) here. Palettes still compare field by
    // field through the defaulted operator==.
    static const AppTheme theme{
        QStringLiteral("matrix"), QStringLiteral("Matrix"), QStringLiteral("terminal"),
        rgb(0, 0, 0), rgb(10, 10, 10), rgb(20, 20, 20),
        rgb(0, 255, 65), rgb(0, 204, 51), rgb(0, 85, 0),
        rgb(0, 255, 65), rgb(0, 206, 209), rgb(26, 58, 26),
        rgb(0, 255, 65, 0.06), rgb(13, 26, 13), rgb(0, 255, 65, 0.04), rgb(0, 255, 65, 0.15),
        rgb(0, 255, 65), rgb(255, 0, 0), rgb(255, 215, 0),
    };
    return theme;
}

const AppTheme& AppTheme::gruvbox()
{
    static const AppTheme theme{
        QStringLiteral("gruvbox"), QStringLiteral("Gruvbox"), QStringLiteral("sun.dust"),
        rgb(40, 40, 40), rgb(29, 32, 33), rgb(60, 56, 54),
        rgb(251, 241, 199), rgb(235, 219, 178), rgb(102, 92, 84),
        rgb(254, 128, 25), rgb(131, 165, 152), rgb(80, 73, 69),
        rgb(254, 128, 25, 0.1), rgb(60, 56, 54), rgb(254, 128, 25, 0.06), rgb(254, 128, 25, 0.15),
        rgb(184, 187, 38), rgb(251, 73, 52), rgb(250, 189, 47),
    };
    return theme;
}

const AppTheme& AppTheme::cyberpunk()
{
    static const AppTheme theme{
        QStringLiteral("cyberpunk"), QStringLiteral("Cyberpunk"), QStringLiteral("bolt.trianglebadge.exclamationmark"),
        rgb(2, 6, 23), rgb(15, 23, 42), rgb(30, 41, 59),
        rgb(248, 250, 252), rgb(148, 163, 184), rgb(71, 85, 105),
        rgb(34, 211, 238), rgb(236, 72, 153), rgb(51, 65, 85),
        rgb(34, 211, 238, 0.08), rgb(30, 41, 59), rgb(236, 72, 153, 0.06), rgb(236, 72, 153, 0.15),
        rgb(74, 222, 128), rgb(220, 38, 38), rgb(251, 191, 36),
    };
    return theme;
}

const std::vector<AppTheme>& AppTheme::allThemes()
{
    // These are copies, not the factory objects. forId returns a reference into this vector,
    // except for its fallback, which is midnight()'s own static.
    static const std::vector<AppTheme> themes{
        midnight(), nord(), catppuccin(), dracula(), tokyoNight(), matrix(), gruvbox(), cyberpunk(),
    };
    return themes;
}

const AppTheme& AppTheme::forId(const QString& id)
{
    // The search is linear and case-sensitive, and the first match wins, so a duplicated id would
    // hide the later palette.
    for (const AppTheme& theme : allThemes()) {
        if (theme.id == id)
            return theme;
    }
    // An unknown id, such as a display name like "Nord", lands here.
    return midnight();
}
