/*
 * Paints a rounded box in the colours last given to setColors, which repaints on each call; a
 * negative radius becomes half the height at paint time, so the capsule follows every resize.
 */
#include "OnboardingBox.h"

#include "OnboardingStyle.h"

#include <QPainter>

OnboardingBox::OnboardingBox(qreal radius, QWidget* parent) : QWidget(parent), m_radius(radius) {}

void OnboardingBox::setColors(const QColor& fill, const QColor& stroke)
{
    m_fill = fill;
    m_stroke = stroke;
    update();
}

void OnboardingBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const qreal radius = m_radius < 0 ? height() / 2.0 : m_radius;
    OnboardingStyle::paintRoundedBox(painter, rect(), radius, m_fill, m_stroke);
}
