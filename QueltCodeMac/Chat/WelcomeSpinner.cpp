/*
 * Draws a turning three-quarter arc as a busy indicator. A 50 ms timer advances the angle and asks
 * for a repaint, and the timer runs only between a show event and a hide event, so a hidden
 * spinner costs nothing.
 */
#include "WelcomeSpinner.h"

#include <QPainter>
#include <QTimer>

WelcomeSpinner::WelcomeSpinner(int size, QWidget* parent)
    : QWidget(parent)
    , m_timer(new QTimer(this))
    , m_color(Qt::gray)
{
    setFixedSize(size, size);
    m_timer->setInterval(50);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // 30 degrees every 50 ms is a full turn in 12 ticks, or 600 ms; the modulo keeps the angle
        // within 0 to 330.
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void WelcomeSpinner::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void WelcomeSpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke is one eighth of the width but at least 1.5, so a 20-pixel spinner gets 2.5. The
    // rectangle is inset by that amount so the stroke stays inside the widget.
    const qreal pen = qMax(1.5, width() / 8.0);
    painter.setPen(QPen(m_color, pen, Qt::SolidLine, Qt::RoundCap));
    const QRectF arc = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    // Qt measures arc angles in sixteenths of a degree. Negating the angle moves the start
    // clockwise as it grows, and the 270-degree span leaves a 90-degree gap.
    painter.drawArc(arc, -m_angle * 16, 270 * 16);
}

void WelcomeSpinner::showEvent(QShowEvent*)
{
    m_timer->start();
}

void WelcomeSpinner::hideEvent(QHideEvent*)
{
    m_timer->stop();
}
