/*
 * Maps an AppTheme onto a QPalette for the standard widgets and keeps the application palette in
 * step with a UiContext. palette fills the active colours from the theme's surfaces, text, border
 * and accent, then overrides the disabled text and highlight roles. follow applies the palette
 * once and again on each themeChanged.
 */
#include "ThemeStyle.h"

#include "UiContext.h"

#include <QApplication>

namespace ThemeStyle {

QPalette palette(const AppTheme& theme)
{
    const QColor background = theme.background.qColor();
    const QColor panel = theme.backgroundPanel.qColor();
    const QColor element = theme.backgroundElement.qColor();
    const QColor text = theme.text.qColor();
    const QColor border = theme.border.qColor();

    QPalette result;
    result.setColor(QPalette::Window, background);
    result.setColor(QPalette::WindowText, text);
    result.setColor(QPalette::Base, panel);
    result.setColor(QPalette::AlternateBase, element);
    result.setColor(QPalette::Text, text);
    result.setColor(QPalette::Button, element);
    result.setColor(QPalette::ButtonText, text);
    result.setColor(QPalette::BrightText, theme.error.qColor());
    result.setColor(QPalette::PlaceholderText, theme.textTertiary.qColor());
    result.setColor(QPalette::Highlight, theme.accent.qColor());
    // Selected text takes the window background colour, drawn on the accent highlight.
    result.setColor(QPalette::HighlightedText, background);
    result.setColor(QPalette::Link, theme.accent.qColor());
    result.setColor(QPalette::LinkVisited, theme.secondary.qColor());
    result.setColor(QPalette::ToolTipBase, element);
    result.setColor(QPalette::ToolTipText, text);
    // lighter(130) and darker(130) give shades 30% brighter and darker, around the element and
    // border colours.
    result.setColor(QPalette::Light, element.lighter(130));
    result.setColor(QPalette::Midlight, element);
    result.setColor(QPalette::Mid, border);
    result.setColor(QPalette::Dark, border.darker(130));
    result.setColor(QPalette::Shadow, QColor(0, 0, 0));

    // Disabled text in all three text roles falls to the tertiary text colour, and a disabled
    // selection to the border colour.
    const QColor dimmed = theme.textTertiary.qColor();
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        result.setColor(QPalette::Disabled, role, dimmed);
    result.setColor(QPalette::Disabled, QPalette::Highlight, border);
    return result;
}

void follow(UiContext& context)
{
    const auto apply = [&context] { QApplication::setPalette(palette(context.theme())); };
    apply();
    // With the context as receiver, the connection ends when the context is destroyed.
    QObject::connect(&context, &UiContext::themeChanged, &context, apply);
}

} // namespace ThemeStyle
