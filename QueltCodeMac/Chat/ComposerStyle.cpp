/*
 * Derives every text style from the application font by ratio against 13 points, and maps the
 * accent and text colours to theme fields, with two fixed colours for red and orange.
 */
#include "ComposerStyle.h"

#include <QApplication>

namespace ComposerStyle {

namespace {

// The platform's body text is 13 points; every other style is in proportion to it.
QFont scaled(qreal points, QFont::Weight weight = QFont::Normal)
{
    QFont font = QApplication::font();
    // pointSizeF is -1 when the font size is set in pixels, so 13 is used then. Example: a
    // 14-point app font gives title3 = 14 × 15 / 13 ≈ 16.2 points.
    const qreal base = font.pointSizeF() > 0 ? font.pointSizeF() : 13.0;
    font.setPointSizeF(base * points / 13.0);
    font.setWeight(weight);
    return font;
}

} // namespace

QFont title2(bool semibold) { return scaled(17, semibold ? QFont::DemiBold : QFont::Normal); }
QFont title3() { return scaled(15); }
QFont body() { return scaled(13); }
QFont callout() { return scaled(12); }
QFont subheadline() { return scaled(11); }
QFont caption(bool semibold) { return scaled(10, semibold ? QFont::DemiBold : QFont::Normal); }
QFont systemFont(qreal points, bool semibold) { return scaled(points, semibold ? QFont::DemiBold : QFont::Normal); }

QColor accent(const AppTheme& theme) { return theme.accent.qColor(); }
QColor secondary(const AppTheme& theme) { return theme.textSecondary.qColor(); }
QColor tertiary(const AppTheme& theme) { return theme.textTertiary.qColor(); }
QColor systemRed() { return QColor(255, 69, 58); }
QColor systemOrange() { return QColor(255, 159, 10); }

} // namespace ComposerStyle
