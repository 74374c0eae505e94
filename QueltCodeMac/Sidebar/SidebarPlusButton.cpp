/*
 * A fixed 30-pixel square button with rounded corners. `restyle` must run before it paints,
 * because it stores the fill and renders the plus pixmap that `paintEvent` draws.
 */
#include "SidebarPlusButton.h"

#include "Icons/IconRegistry.h"

#include <QPainter>

namespace {

constexpr int side = 30;
constexpr int glyph = 14;

} // namespace

SidebarPlusButton::SidebarPlusButton(QWidget* parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("sidebar-new-chat-button"));
    setProperty(IconRegistry::symbolProperty, QStringLiteral("plus"));
    setCursor(Qt::PointingHandCursor);
    // Reached with Tab only; a mouse click does not take focus.
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(side, side);
}

void SidebarPlusButton::restyle(const AppTheme& theme)
{
    m_fill = theme.backgroundElement.qColor();
    // The pixmap is rendered at the widget's device pixel ratio, so it stays sharp on high-density
    // screens. It is empty until the first `restyle`.
    m_plus = IconRegistry::pixmap(QStringLiteral("plus"), theme.text.qColor(), glyph, devicePixelRatioF());
    update();
}

QSize SidebarPlusButton::sizeHint() const
{
    return {side, side};
}

void SidebarPlusButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // While pressed, the fill is shown 20% lighter.
    painter.setBrush(isDown() ? m_fill.lighter(120) : m_fill);
    painter.drawRoundedRect(QRectF(rect()), 9, 9);
    // Centres the 14-pixel glyph: (30 − 14) / 2 = 8 pixels in from each side.
    const QRectF target((width() - glyph) / 2.0, (height() - glyph) / 2.0, glyph, glyph);
    painter.drawPixmap(target, m_plus, QRectF(m_plus.rect()));
}
