/*
 * Draws a theme choice as a clickable tile: a rounded swatch in the theme's background with four
 * colour dots, and under it the theme's icon and name in an ink colour that the owner sets.
 * Selection changes only the border and which ink is used, and both setters repaint.
 */
#include "ThemeTile.h"

#include "FormStyle.h"
#include "Icons/IconRegistry.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Pixel sizes: swatch height, gap from swatch to label, dot diameter, space between dots, and icon
// size.
constexpr int swatchHeight = 36;
constexpr int gap = 6;
constexpr int dot = 8;
constexpr int dotGap = 3;
constexpr int glyphSize = 11;

} // namespace

ThemeTile::ThemeTile(const AppTheme& theme, QWidget* parent) : QAbstractButton(parent), m_theme(theme)
{
    setObjectName(QStringLiteral("settings-theme-") + theme.id);
    setText(theme.name);
    setCursor(Qt::PointingHandCursor);
    setFont(FormStyle::caption());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setProperty(IconRegistry::symbolProperty, theme.icon);
}

void ThemeTile::setSelected(bool selected)
{
    // An unchanged state returns before update(), which spares a repaint.
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void ThemeTile::setInk(const QColor& selected, const QColor& other)
{
    m_selectedInk = selected;
    m_otherInk = other;
    update();
}

QSize ThemeTile::sizeHint() const
{
    // The height is 36 + 6 + the font's line height + 2. Width 120 is only a preference, since
    // minimumSizeHint lets the width shrink to 10.
    return QSize(120, swatchHeight + gap + fontMetrics().height() + 2);
}

QSize ThemeTile::minimumSizeHint() const
{
    return QSize(10, sizeHint().height());
}

void ThemeTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so the 1 px border falls on whole pixels.
    const QRectF swatch(0.5, 0.5, width() - 1.0, swatchHeight - 1.0);
    QPainterPath shape;
    shape.addRoundedRect(swatch, 6, 6);
    painter.fillPath(shape, m_theme.background.qColor());
    painter.setPen(QPen(m_selected ? FormStyle::blue() : QColor(128, 128, 128, 60), m_selected ? 2.0 : 1.0));
    // The selected border is 2 px wide and is drawn on a path inset another half pixel, with
    // radius 5.5, so it stays inside the swatch.
    painter.drawPath(m_selected ? [&] {
        QPainterPath inner;
        inner.addRoundedRect(swatch.adjusted(0.5, 0.5, -0.5, -0.5), 5.5, 5.5);
        return inner;
    }()
                                : shape);

    const ThemeColor dots[] = {m_theme.accent, m_theme.secondary, m_theme.success, m_theme.error};
    // Four 8 px dots with three 3 px gaps make 41 px. On a 120 px tile the first dot starts at x =
    // 39.5, and all the dots sit at y = 14.
    const int dotsWidth = 4 * dot + 3 * dotGap;
    qreal x = (width() - dotsWidth) / 2.0;
    const qreal y = (swatchHeight - dot) / 2.0;
    painter.setPen(Qt::NoPen);
    for (const ThemeColor& color : dots) {
        painter.setBrush(color.qColor());
        painter.drawEllipse(QRectF(x, y, dot, dot));
        x += dot + dotGap;
    }

    const QColor ink = m_selected ? m_selectedInk : m_otherInk;
    const QPixmap icon = IconRegistry::pixmap(m_theme.icon, ink, glyphSize, devicePixelRatioF());
    const QFontMetrics metrics = fontMetrics();
    const int labelWidth = glyphSize + 4 + metrics.horizontalAdvance(text());
    // Icon, 4 px space and text are centred as one block, clamped to the left edge when the block
    // is wider than the tile.
    const int left = std::max(0, (width() - labelWidth) / 2);
    const int top = swatchHeight + gap;
    const int lineHeight = metrics.height();
    painter.drawPixmap(QPointF(left, top + (lineHeight - glyphSize) / 2.0), icon);
    painter.setPen(ink);
    painter.setFont(font());
    painter.drawText(QRect(left + glyphSize + 4, top, width() - left - glyphSize - 4, lineHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(text(), Qt::ElideRight, width()));
}
