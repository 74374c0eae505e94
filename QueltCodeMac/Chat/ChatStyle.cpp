/*
 * Returns the shared fonts, status colours and two-language texts. Fonts scale the application
 * font by the platform's size ratios, and each text picks its English or Russian form from the
 * given language.
 */
#include "ChatStyle.h"

#include "Support/LanguageText.h"

#include <QFontDatabase>
#include <QGuiApplication>

namespace {

using LanguageText::pick;

QFont scaled(double factor, QFont::Weight weight = QFont::Normal)
{
    QFont font = QGuiApplication::font();
    // A font set in pixels reports no point size, so 10 points is used as the base, making title3
    // about 15.4 points. With a 13-point application font, subheadline comes out at 11 and title3
    // at 20.
    const double base = font.pointSizeF() > 0 ? font.pointSizeF() : 10.0;
    font.setPointSizeF(base * factor);
    font.setWeight(weight);
    return font;
}

} // namespace

namespace ChatStyle {

// macOS sizes relative to its 13-point body: title 3 is 20, subheadline 11, callout 12, caption 10.
QFont title3() { return scaled(20.0 / 13.0); }
QFont subheadline(bool medium) { return scaled(11.0 / 13.0, medium ? QFont::Medium : QFont::Normal); }
QFont callout() { return scaled(12.0 / 13.0); }
QFont caption() { return scaled(10.0 / 13.0); }
QFont monospacedCallout()
{
    // This uses the system's fixed-width family at the callout's size, so code sits at the same
    // scale as the surrounding text.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(callout().pointSizeF());
    return font;
}

// These are fixed RGB values, the same under every theme.
QColor systemGreen() { return QColor(52, 199, 89); }
QColor systemOrange() { return QColor(255, 149, 0); }
QColor systemRed() { return QColor(255, 59, 48); }

QString showMore(AppLanguage language) { return pick(language, "Show more", "Показать больше"); }
QString showLess(AppLanguage language) { return pick(language, "Show less", "Свернуть"); }
QString reasoningTitle(AppLanguage language) { return pick(language, "Reasoning", "Рассуждение"); }
QString charactersUnit(AppLanguage language) { return pick(language, "chars", "симв."); }
QString emptyStateSubtitle(AppLanguage language)
{
    return pick(language, "What would you like to build?", "Что хотите создать?");
}
QString showDetails(AppLanguage language) { return pick(language, "Show details", "Показать подробности"); }
QString hideDetails(AppLanguage language) { return pick(language, "Hide details", "Скрыть подробности"); }

} // namespace ChatStyle
