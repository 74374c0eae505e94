/*
 * Implements the onboarding text styles as fixed point sizes on the composer's system font, along
 * with two drawing helpers: palette-based text colouring and a rounded, optionally outlined box.
 */
#include "OnboardingStyle.h"

#include "Chat/ComposerStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace OnboardingStyle {

QFont font(qreal points, QFont::Weight weight)
{
    // Starts from the composer's system font at the given size and changes only its weight.
    QFont scaled = ComposerStyle::systemFont(points);
    scaled.setWeight(weight);
    return scaled;
}

QFont title3(QFont::Weight weight) { return font(15, weight); }
QFont headline() { return font(13, QFont::DemiBold); }
QFont callout() { return font(12); }
QFont subheadline(QFont::Weight weight) { return font(11, weight); }
QFont caption(QFont::Weight weight) { return font(10, weight); }

QColor systemRed() { return ComposerStyle::systemRed(); }

void setInk(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    // The Window role is set as well, so a painted widget that fills with its window colour takes
    // the same colour.
    palette.setColor(QPalette::Window, color);
    // A label inside a button draws with the button's text role.
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

void paintRoundedBox(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill, const QColor& stroke)
{
    // save and restore keep the caller's pen and render hints unchanged after the box is drawn.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset keeps the 1 pt stroke, which is centred on the path, inside `rect` and
    // aligned to pixel boundaries.
    path.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(path, fill);
    // The default stroke is an invalid QColor, which gives a fill with no outline.
    if (stroke.isValid()) {
        painter.setPen(QPen(stroke, 1));
        painter.drawPath(path);
    }
    painter.restore();
}

} // namespace OnboardingStyle
