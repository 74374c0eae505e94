/*
 * Provides the form fonts and status colours, and applies Qt style sheets whose colours come from
 * an AppTheme. Each style function replaces the widget's entire style sheet, so a later call wipes
 * an earlier one on the same widget. For that reason the sections reapply these functions in
 * restyle when the theme changes. Every colour goes into a sheet as an rgba() string, with alpha
 * written as a fraction.
 */
#include "FormStyle.h"

#include "Chat/ComposerStyle.h"
#include "Theme/ThemeContrast.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace FormStyle {

namespace {

// Alpha is written from 0 to 1 with three decimals. For example, an opaque QColor(10, 132, 255)
// becomes "rgba(10, 132, 255, 1.000)".
QString rgba(const QColor& color)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF(), 0, 'f', 3);
}

// The platform's styles scaled from the application font, but never below 8 points: the small
// print of these forms (consent, hints, results) must stay readable on a small desktop font.
QFont scaled(qreal points, QFont::Weight weight = QFont::Normal)
{
    QFont font = ComposerStyle::systemFont(points);
    // The floor applies after scaling: a font that comes back at 7.5 points is raised to 8, and
    // one at 9 stays 9.
    font.setPointSizeF(std::max(font.pointSizeF(), 8.0));
    font.setWeight(weight);
    return font;
}

} // namespace

// The numbers are point sizes before the 8-point floor in scaled.
QFont largeTitle() { return scaled(26, QFont::DemiBold); }
QFont title2(bool semibold) { return scaled(17, semibold ? QFont::DemiBold : QFont::Normal); }
QFont title3() { return scaled(15); }
QFont subheadline(QFont::Weight weight) { return scaled(11, weight); }
QFont footnote(bool semibold) { return scaled(10, semibold ? QFont::DemiBold : QFont::Normal); }
QFont caption() { return scaled(10); }
QFont caption2() { return scaled(9); }
QFont monospacedDigits(QFont font)
{
    // Qt uses the first installed family in this list, and the style hint steers the fallback to a
    // fixed-pitch font.
    font.setStyleHint(QFont::Monospace);
    font.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Menlo"), QStringLiteral("monospace")});
    return font;
}

QColor red() { return ComposerStyle::systemRed(); }
QColor orange() { return ComposerStyle::systemOrange(); }
// Green and blue are fixed values that do not follow the theme, unlike red and orange, which come
// from ComposerStyle.
QColor green() { return QColor(48, 209, 88); }
QColor blue() { return QColor(10, 132, 255); }

void setTextColor(QLabel* label, const QColor& color)
{
    // This sets the label's whole style sheet, so any earlier sheet on the same label is replaced.
    label->setStyleSheet(QStringLiteral("color: %1;").arg(rgba(color)));
}

void prominent(QPushButton* button, const AppTheme& theme)
{
    const QColor accent = theme.accent.qColor();
    // Hover is 10% lighter and pressed is 15% darker. textOn picks each state's text colour
    // against that state's own background, so the text stays readable in every state.
    const QColor hover = accent.lighter(110);
    const QColor pressed = accent.darker(115);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 6px;"
                                         " padding: 5px 14px; }"
                                         "QPushButton:hover { background: %3; color: %4; }"
                                         "QPushButton:pressed { background: %5; color: %6; }"
                                         "QPushButton:disabled { background: %7; color: %8; }")
                              .arg(rgba(accent), rgba(ThemeContrast::textOn(theme, accent)), rgba(hover),
                                   rgba(ThemeContrast::textOn(theme, hover)), rgba(pressed),
                                   rgba(ThemeContrast::textOn(theme, pressed)), rgba(theme.backgroundElement.qColor()),
                                   rgba(theme.textTertiary.qColor())));
}

void bordered(QPushButton* button, const AppTheme& theme, bool destructive)
{
    // A destructive button's text uses the fixed red, whatever the theme.
    const QColor text = destructive ? red() : theme.text.qColor();
    // Disabled keeps the normal background and only greys the text. Hover lightens the element
    // colour by 25%.
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                                         " border-radius: 6px; padding: 4px 12px; }"
                                         "QPushButton:hover { background: %4; }"
                                         "QPushButton:disabled { color: %5; }")
                              .arg(rgba(theme.backgroundElement.qColor()), rgba(text),
                                   rgba(ThemeContrast::controlOutline(theme)),
                                   rgba(theme.backgroundElement.qColor().lighter(125)),
                                   rgba(theme.textTertiary.qColor())));
}

void segment(QPushButton* button, const AppTheme& theme, const QString& extra)
{
    const QColor accent = theme.accent.qColor();
    // extra is placed inside the normal-state rule, so its padding or radii still apply when
    // checked. The accent fills both the checked background and its border.
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; %4 }"
                                         "QPushButton:checked { background: %5; color: %6; border-color: %5; }")
                              .arg(rgba(theme.backgroundElement.qColor()), rgba(theme.textSecondary.qColor()),
                                   rgba(ThemeContrast::controlOutline(theme)), extra, rgba(accent),
                                   rgba(ThemeContrast::textOn(theme, accent))));
}

void field(QLineEdit* field, const AppTheme& theme)
{
    // The border turns to the accent while the field has focus.
    field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 6px;"
                                        " padding: 4px 8px; }"
                                        "QLineEdit:focus { border-color: %4; }"
                                        "QLineEdit:disabled { color: %5; }")
                             .arg(rgba(theme.backgroundPanel.qColor()), rgba(theme.text.qColor()),
                                  rgba(ThemeContrast::controlOutline(theme)), rgba(theme.accent.qColor()),
                                  rgba(theme.textTertiary.qColor())));
}

void group(QGroupBox* box, const AppTheme& theme)
{
    // The 1.4em top margin leaves room for the title, which is drawn in that margin at the top
    // left.
    box->setStyleSheet(QStringLiteral("QGroupBox { background: %1; border: 1px solid %2; border-radius: 8px;"
                                      " margin-top: 1.4em; }"
                                      "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
                                      " left: 2px; padding: 0 2px; color: %3; font-weight: 600; }")
                           .arg(rgba(theme.backgroundPanel.qColor()), rgba(theme.border.qColor()),
                                rgba(theme.text.qColor())));
}

void link(QAbstractButton* button, const AppTheme& theme)
{
    // With no background, border or padding the button reads as inline text, and it is underlined
    // on hover.
    button->setStyleSheet(QStringLiteral("QAbstractButton { background: transparent; border: none; padding: 0; color: %1; }"
                                         "QAbstractButton:hover { text-decoration: underline; }")
                              .arg(rgba(theme.accent.qColor())));
}

} // namespace FormStyle
