/*
 * Pins the built-in colour palettes and the helpers built on them. The tests cover the exact
 * values and order of AppTheme::allThemes, the named accessors, lookup by id, conversion to
 * QColor, equality, UiContext change signals, ThemeStyle's live restyling and ThemeContrast's
 * ratios. Expected palettes live in a table keyed by field name, and colourFields maps each name
 * to a pointer-to-member. That lets a row be checked against any AppTheme without naming fields in
 * code. The contrast tests check the WCAG luminance ratio and that every palette meets minimum
 * ratios for text on its accent and for control outlines.
 */
#include "Theme/AppTheme.h"
#include "Theme/ThemeContrast.h"
#include "Theme/ThemeStyle.h"
#include "Theme/UiContext.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

namespace app_theme_tests {

namespace {

// Built once on first call, with 16 entries. A table key missing here makes at() throw inside the
// palette test, so the keys in expectedThemes must match these spellings exactly.
const std::map<std::string, ThemeColor AppTheme::*>& colourFields()
{
    static const std::map<std::string, ThemeColor AppTheme::*> fields{
        {"background", &AppTheme::background},
        {"backgroundPanel", &AppTheme::backgroundPanel},
        {"backgroundElement", &AppTheme::backgroundElement},
        {"text", &AppTheme::text},
        {"textSecondary", &AppTheme::textSecondary},
        {"textTertiary", &AppTheme::textTertiary},
        {"accent", &AppTheme::accent},
        {"secondary", &AppTheme::secondary},
        {"border", &AppTheme::border},
        {"userBubble", &AppTheme::userBubble},
        {"toolCard", &AppTheme::toolCard},
        {"reasoningBg", &AppTheme::reasoningBg},
        {"reasoningBorder", &AppTheme::reasoningBorder},
        {"success", &AppTheme::success},
        {"error", &AppTheme::error},
        {"warning", &AppTheme::warning},
    };
    return fields;
}

// One expected palette: its id, display name, icon name and colours listed by field name.
struct ThemeRow {
    const char* id;
    const char* name;
    const char* icon;
    std::vector<std::pair<std::string, ThemeColor>> colours;
};

// Every built-in palette, in picker order, field by field.
const std::vector<ThemeRow>& expectedThemes()
{
    // Built once by an immediately invoked lambda. The colour lists and the names list are paired
    // by index, so both must follow the order of allThemes.
    static const std::vector<ThemeRow> rows = [] {
        // Each colour is written as red, green and blue from 0 to 255, then an opacity from 0 to
        // 1, the same order the palette test prints on failure.
        const std::vector<std::vector<std::pair<std::string, ThemeColor>>> colours{
        // midnight
        {
            {"background", {12, 12, 12, 1}},
            {"backgroundPanel", {21, 21, 21, 1}},
            {"backgroundElement", {31, 31, 31, 1}},
            {"text", {232, 232, 232, 1}},
            {"textSecondary", {136, 136, 136, 1}},
            {"textTertiary", {74, 74, 74, 1}},
            {"accent", {124, 143, 255, 1}},
            {"secondary", {92, 170, 239, 1}},
            {"border", {42, 42, 42, 1}},
            {"userBubble", {124, 143, 255, 0.08}},
            {"toolCard", {26, 26, 26, 1}},
            {"reasoningBg", {124, 143, 255, 0.05}},
            {"reasoningBorder", {124, 143, 255, 0.12}},
            {"success", {74, 222, 128, 1}},
            {"error", {248, 113, 113, 1}},
            {"warning", {251, 191, 36, 1}},
        },
        // nord
        {
            {"background", {46, 52, 64, 1}},
            {"backgroundPanel", {59, 66, 82, 1}},
            {"backgroundElement", {67, 76, 94, 1}},
            {"text", {236, 239, 244, 1}},
            {"textSecondary", {216, 222, 233, 1}},
            {"textTertiary", {97, 110, 136, 1}},
            {"accent", {136, 192, 208, 1}},
            {"secondary", {129, 161, 193, 1}},
            {"border", {76, 86, 106, 1}},
            {"userBubble", {94, 129, 172, 0.15}},
            {"toolCard", {59, 66, 82, 1}},
            {"reasoningBg", {136, 192, 208, 0.06}},
            {"reasoningBorder", {136, 192, 208, 0.15}},
            {"success", {163, 190, 140, 1}},
            {"error", {191, 97, 106, 1}},
            {"warning", {235, 203, 139, 1}},
        },
        // catppuccin
        {
            {"background", {30, 30, 46, 1}},
            {"backgroundPanel", {24, 24, 37, 1}},
            {"backgroundElement", {49, 50, 68, 1}},
            {"text", {205, 214, 244, 1}},
            {"textSecondary", {166, 173, 200, 1}},
            {"textTertiary", {88, 91, 112, 1}},
            {"accent", {203, 166, 247, 1}},
            {"secondary", {137, 180, 250, 1}},
            {"border", {69, 71, 90, 1}},
            {"userBubble", {137, 180, 250, 0.1}},
            {"toolCard", {49, 50, 68, 1}},
            {"reasoningBg", {203, 166, 247, 0.06}},
            {"reasoningBorder", {203, 166, 247, 0.12}},
            {"success", {166, 227, 161, 1}},
            {"error", {243, 139, 168, 1}},
            {"warning", {250, 179, 135, 1}},
        },
        // dracula
        {
            {"background", {40, 42, 54, 1}},
            {"backgroundPanel", {33, 34, 44, 1}},
            {"backgroundElement", {68, 71, 90, 1}},
            {"text", {248, 248, 242, 1}},
            {"textSecondary", {189, 189, 189, 1}},
            {"textTertiary", {98, 114, 164, 1}},
            {"accent", {189, 147, 249, 1}},
            {"secondary", {139, 233, 253, 1}},
            {"border", {68, 71, 90, 1}},
            {"userBubble", {98, 114, 164, 0.2}},
            {"toolCard", {52, 55, 70, 1}},
            {"reasoningBg", {189, 147, 249, 0.08}},
            {"reasoningBorder", {189, 147, 249, 0.18}},
            {"success", {80, 250, 123, 1}},
            {"error", {255, 85, 85, 1}},
            {"warning", {241, 250, 140, 1}},
        },
        // tokyonight
        {
            {"background", {26, 27, 38, 1}},
            {"backgroundPanel", {22, 22, 30, 1}},
            {"backgroundElement", {41, 46, 66, 1}},
            {"text", {192, 202, 245, 1}},
            {"textSecondary", {169, 177, 214, 1}},
            {"textTertiary", {86, 95, 137, 1}},
            {"accent", {122, 162, 247, 1}},
            {"secondary", {187, 154, 247, 1}},
            {"border", {59, 66, 97, 1}},
            {"userBubble", {122, 162, 247, 0.1}},
            {"toolCard", {36, 40, 59, 1}},
            {"reasoningBg", {187, 154, 247, 0.06}},
            {"reasoningBorder", {187, 154, 247, 0.12}},
            {"success", {158, 206, 106, 1}},
            {"error", {247, 118, 142, 1}},
            {"warning", {224, 175, 104, 1}},
        },
        // matrix
        {
            {"background", {0, 0, 0, 1}},
            {"backgroundPanel", {10, 10, 10, 1}},
            {"backgroundElement", {20, 20, 20, 1}},
            {"text", {0, 255, 65, 1}},
            {"textSecondary", {0, 204, 51, 1}},
            {"textTertiary", {0, 85, 0, 1}},
            {"accent", {0, 255, 65, 1}},
            {"secondary", {0, 206, 209, 1}},
            {"border", {26, 58, 26, 1}},
            {"userBubble", {0, 255, 65, 0.06}},
            {"toolCard", {13, 26, 13, 1}},
            {"reasoningBg", {0, 255, 65, 0.04}},
            {"reasoningBorder", {0, 255, 65, 0.15}},
            {"success", {0, 255, 65, 1}},
            {"error", {255, 0, 0, 1}},
            {"warning", {255, 215, 0, 1}},
        },
        // gruvbox
        {
            {"background", {40, 40, 40, 1}},
            {"backgroundPanel", {29, 32, 33, 1}},
            {"backgroundElement", {60, 56, 54, 1}},
            {"text", {251, 241, 199, 1}},
            {"textSecondary", {235, 219, 178, 1}},
            {"textTertiary", {102, 92, 84, 1}},
            {"accent", {254, 128, 25, 1}},
            {"secondary", {131, 165, 152, 1}},
            {"border", {80, 73, 69, 1}},
            {"userBubble", {254, 128, 25, 0.1}},
            {"toolCard", {60, 56, 54, 1}},
            {"reasoningBg", {254, 128, 25, 0.06}},
            {"reasoningBorder", {254, 128, 25, 0.15}},
            {"success", {184, 187, 38, 1}},
            {"error", {251, 73, 52, 1}},
            {"warning", {250, 189, 47, 1}},
        },
        // cyberpunk
        {
            {"background", {2, 6, 23, 1}},
            {"backgroundPanel", {15, 23, 42, 1}},
            {"backgroundElement", {30, 41, 59, 1}},
            {"text", {248, 250, 252, 1}},
            {"textSecondary", {148, 163, 184, 1}},
            {"textTertiary", {71, 85, 105, 1}},
            {"accent", {34, 211, 238, 1}},
            {"secondary", {236, 72, 153, 1}},
            {"border", {51, 65, 85, 1}},
            {"userBubble", {34, 211, 238, 0.08}},
            {"toolCard", {30, 41, 59, 1}},
            {"reasoningBg", {236, 72, 153, 0.06}},
            {"reasoningBorder", {236, 72, 153, 0.15}},
            {"success", {74, 222, 128, 1}},
            {"error", {220, 38, 38, 1}},
            {"warning", {251, 191, 36, 1}},
        },
        };
        // Each entry holds id, display name and icon name, in that order, matching ThemeRow's
        // first three fields.
        const std::vector<std::array<const char*, 3>> names{
            {"midnight", "Midnight", "moon.stars"},
            {"nord", "Nord", "snowflake"},
            {"catppuccin", "Catppuccin", "cup.and.saucer"},
            {"dracula", "Dracula", "theatermask.and.paintbrush"},
            {"tokyonight", "Tokyo Night", "building.2"},
            {"matrix", "Matrix", "terminal"},
            {"gruvbox", "Gruvbox", "sun.dust"},
            {"cyberpunk", "Cyberpunk", "bolt.trianglebadge.exclamationmark"},
        };
        std::vector<ThemeRow> all;
        // names sets the count and colours is indexed by it, so both lists need the same eight
        // entries.
        for (std::size_t i = 0; i < names.size(); ++i)
            all.push_back(ThemeRow{names[i][0], names[i][1], names[i][2], colours[i]});
        return all;
    }();
    return rows;
}

TEST(AppTheme, EveryBuiltInPaletteHoldsItsExactValuesInPickerOrder)
{
    const auto& themes = AppTheme::allThemes();
    // Comparing sizes first makes an added or removed palette fail here, before the loop indexes
    // expectedThemes by the real list's length.
    ASSERT_EQ(themes.size(), expectedThemes().size());
    for (std::size_t i = 0; i < themes.size(); ++i) {
        const ThemeRow& row = expectedThemes()[i];
        const AppTheme& theme = themes[i];
        SCOPED_TRACE(row.id);
        EXPECT_EQ(theme.id, QString::fromUtf8(row.id));
        EXPECT_EQ(theme.name, QString::fromUtf8(row.name));
        EXPECT_EQ(theme.icon, QString::fromUtf8(row.icon));
        // Without this check, a row listing fewer fields than colourFields would leave some of the
        // theme's colours unchecked.
        ASSERT_EQ(row.colours.size(), colourFields().size());
        for (const auto& [field, expected] : row.colours) {
            // Applies the member pointer to this theme; for example, the key "accent" reads
            // theme.accent.
            const ThemeColor actual = theme.*(colourFields().at(field));
            EXPECT_EQ(actual, expected) << field << ": " << actual.red << ", " << actual.green << ", " << actual.blue
                                        << " x " << actual.opacity;
        }
    }
}

TEST(AppTheme, StaticMembersAreTheListedThemes)
{
    const auto& all = AppTheme::allThemes();
    // The accessors must equal the list entries at these positions, which is the picker order the
    // palette test pins.
    EXPECT_EQ(AppTheme::midnight(), all[0]);
    EXPECT_EQ(AppTheme::nord(), all[1]);
    EXPECT_EQ(AppTheme::catppuccin(), all[2]);
    EXPECT_EQ(AppTheme::dracula(), all[3]);
    EXPECT_EQ(AppTheme::tokyoNight(), all[4]);
    EXPECT_EQ(AppTheme::matrix(), all[5]);
    EXPECT_EQ(AppTheme::gruvbox(), all[6]);
    EXPECT_EQ(AppTheme::cyberpunk(), all[7]);
}

TEST(AppTheme, AnIdResolvesOnlyByExactMatchElseMidnight)
{
    // Matching is exact: "tokyoNight", "Nord" and " nord" all miss on case or a leading space, as
    // do an empty id and an unknown name. Every miss falls back to midnight.
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("tokyonight"), QStringLiteral("tokyonight")},
        {QStringLiteral("tokyoNight"), QStringLiteral("midnight")},
        {QStringLiteral("Nord"), QStringLiteral("midnight")},
        {QStringLiteral(" nord"), QStringLiteral("midnight")},
        {QString(), QStringLiteral("midnight")},
        {QStringLiteral("solarized"), QStringLiteral("midnight")},
        {QStringLiteral("cyberpunk"), QStringLiteral("cyberpunk")},
    };
    for (const auto& [id, expected] : cases)
        EXPECT_EQ(AppTheme::forId(id).id, expected) << id.toStdString();
}

TEST(AppTheme, TranslucentColoursCarryTheirOpacityAsAlpha)
{
    // Opacity 0.15 is carried as QColor alpha. The tolerance of 1/65535 allows for QColor's 16-bit
    // channel precision, while opacity 1 becomes the full 255 on the 8-bit scale.
    const QColor bubble = AppTheme::nord().userBubble.qColor();
    EXPECT_EQ(bubble.red(), 94);
    EXPECT_EQ(bubble.green(), 129);
    EXPECT_EQ(bubble.blue(), 172);
    EXPECT_NEAR(bubble.alphaF(), 0.15, 1.0 / 65535);
    EXPECT_EQ(AppTheme::nord().background.qColor().alpha(), 255);
}

TEST(AppTheme, EqualityTakesEveryColourIntoAccount)
{
    EXPECT_EQ(AppTheme::dracula(), AppTheme::dracula());
    AppTheme changed = AppTheme::dracula();
    // Dracula's reasoningBorder opacity goes from 0.18 to 0.19, a single field late in the
    // palette. Inequality therefore shows that operator== compares every colour, not just the
    // leading ones.
    changed.reasoningBorder = changed.reasoningBorder.withOpacity(0.19);
    EXPECT_NE(changed, AppTheme::dracula());
}

TEST(UiContext, StartsAtMidnightAndEnglishAndSignalsOnlyRealChanges)
{
    UiContext context;
    EXPECT_EQ(context.theme(), AppTheme::midnight());
    EXPECT_EQ(context.language(), AppLanguage::en);

    QSignalSpy themeChanges(&context, &UiContext::themeChanged);
    QSignalSpy languageChanges(&context, &UiContext::languageChanged);
    // Setting the values the context already holds must emit nothing. Only the gruvbox and Russian
    // changes below count, with one signal each.
    context.setTheme(AppTheme::midnight());
    context.setLanguage(AppLanguage::en);
    EXPECT_EQ(themeChanges.count(), 0);
    EXPECT_EQ(languageChanges.count(), 0);

    context.setTheme(AppTheme::gruvbox());
    context.setLanguage(AppLanguage::ru);
    EXPECT_EQ(themeChanges.count(), 1);
    EXPECT_EQ(languageChanges.count(), 1);
    EXPECT_EQ(context.theme().id, QStringLiteral("gruvbox"));
    EXPECT_EQ(context.language(), AppLanguage::ru);
}

TEST(ThemeStyle, AThemeChangeRestylesOpenWidgetsAtOnce)
{
    UiContext context;
    // The first check sees midnight because that is the context's starting theme. The later checks
    // run after processEvents, so a restyle delivered through queued events is also caught.
    ThemeStyle::follow(context);
    QWidget window;
    window.show();
    EXPECT_EQ(window.palette().color(QPalette::Window), AppTheme::midnight().background.qColor());

    context.setTheme(AppTheme::nord());
    QCoreApplication::processEvents();
    EXPECT_EQ(window.palette().color(QPalette::Window), AppTheme::nord().background.qColor());
    EXPECT_EQ(window.palette().color(QPalette::WindowText), AppTheme::nord().text.qColor());
    EXPECT_EQ(window.palette().color(QPalette::Highlight), AppTheme::nord().accent.qColor());
}

TEST(ThemeContrast, RatiosFollowTheWcagFormula)
{
    // Expected ratios follow WCAG, (L1 + 0.05) / (L2 + 0.05) with L the relative luminance. So
    // white on black is (1 + 0.05) / (0 + 0.05) = 21, and equal colours give 1. The 0.01 tolerance
    // covers the rounded figures 1.37 and 2.90.
    const struct {
        QColor foreground;
        QColor background;
        double ratio;
    } rows[] = {
        {Qt::white, Qt::black, 21.0},
        {Qt::black, Qt::black, 1.0},
        {Qt::white, AppTheme::matrix().accent.qColor(), 1.37},
        {Qt::white, AppTheme::midnight().accent.qColor(), 2.90},
        {QColor(255, 255, 255, 0), Qt::black, 1.0}, // fully transparent: only the background shows
    };
    // Each row is checked as given. Opaque rows are also checked with the pair reversed, because
    // the ratio must not depend on which colour is the foreground.
    for (const auto& row : rows) {
        EXPECT_NEAR(ThemeContrast::ratio(row.foreground, row.background), row.ratio, 0.01) << row.foreground.name().toStdString();
        if (row.foreground.alpha() == 255) { // a translucent colour only reads over something else
            EXPECT_NEAR(ThemeContrast::ratio(row.background, row.foreground), row.ratio, 0.01) << "either way round";
        }
    }
}

// Every palette: text on its accent reads at 4.5:1, and a control's outline stands out at 3:1 on
// each of its surfaces.
TEST(ThemeContrast, EveryThemeReadsOnItsAccentAndShowsItsControls)
{
    // 4.5:1 and 3:1 are the WCAG AA minimums for normal text and for non-text interface parts.
    for (const AppTheme& theme : AppTheme::allThemes()) {
        const QColor accent = theme.accent.qColor();
        EXPECT_GE(ThemeContrast::ratio(ThemeContrast::textOn(theme, accent), accent), 4.5) << theme.id.toStdString();
        const QColor outline = ThemeContrast::controlOutline(theme);
        // All three surfaces have opacity 1 in every palette of the expected table, so each is
        // measured as a solid colour.
        for (const ThemeColor& surface : {theme.background, theme.backgroundPanel, theme.backgroundElement})
            EXPECT_GE(ThemeContrast::ratio(outline, surface.qColor()), 3.0) << theme.id.toStdString();
    }
}

TEST(ThemeContrast, TextOnAFillPrefersWhiteThenTheThemesBackground)
{
    // The order of choice is white when it reads, else the theme's background. Midnight's accent
    // gives only 2.90:1 against white in the ratio test, so its background is returned instead.
    // The light variant reaches a third fallback: white and a near-white background both fail on
    // mid grey, so black comes back.
    const AppTheme& theme = AppTheme::midnight();
    EXPECT_EQ(ThemeContrast::textOn(theme, QColor(20, 40, 120)), QColor(Qt::white)) << "a dark fill keeps white";
    EXPECT_EQ(ThemeContrast::textOn(theme, theme.accent.qColor()), theme.background.qColor());
    AppTheme light = theme;
    light.background = ThemeColor{250, 250, 250};
    EXPECT_EQ(ThemeContrast::textOn(light, QColor(120, 120, 120)), QColor(Qt::black))
        << "neither white nor a light background reads on mid grey";
}

} // namespace

} // namespace app_theme_tests
