/*
 * Paints a filled rounded rectangle and, while outlined, a 2-pixel ring inset by one pixel so the
 * centred pen stays inside the widget; each setter repaints, and setOutlined only on a change.
 */
#include "ComposerBox.h"

#include <QPainter>

void ComposerBox::setColors(const QColor& fill, const QColor& outline)
{
    m_fill = fill;
    m_outline = outline;
    update();
}

void ComposerBox::setOutlined(bool outlined)
{
    if (m_outlined == outlined)
        return;
    m_outlined = outlined;
    update();
}

void ComposerBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill);
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
    if (m_outlined) {
        painter.setPen(QPen(m_outline, 2));
        painter.setBrush(Qt::NoBrush);
        // Radius 11 on the inset rectangle keeps the ring concentric with the radius-12 fill.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 11, 11);
    }
}
