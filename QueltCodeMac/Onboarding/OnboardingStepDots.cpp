/*
 * Paints one rounded capsule per step and animates between steps. setCurrent records the previous
 * and current index and starts a 0-to-1 QVariantAnimation whose value is stored in m_progress.
 * dotWidth and paintEvent use that progress to blend each dot's width and colour from its look at
 * the previous step to its look at the current one. setColors provides the two colours the blend
 * uses.
 */
#include "OnboardingStepDots.h"

#include "OnboardingMotion.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr qreal dotHeight = 10;
constexpr qreal shortWidth = 10;
constexpr qreal longWidth = 28;
constexpr qreal spacing = 10;

// A straight per-channel blend, alpha included: t = 0 gives `from` and t = 1 gives `to`. Halfway
// between opaque black and opaque white, for example, is opaque mid grey.
QColor mix(const QColor& from, const QColor& to, qreal t)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t),
                            float(from.alphaF() + (to.alphaF() - from.alphaF()) * t));
}

} // namespace

OnboardingStepDots::OnboardingStepDots(int count, QWidget* parent) : QWidget(parent), m_count(count)
{
    setObjectName(QStringLiteral("onboarding-step-dots"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    m_animation.setDuration(OnboardingMotion::duration);
    m_animation.setEasingCurve(OnboardingMotion::stepCurve());
    // Every animation tick stores the new progress and repaints.
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toReal();
        update();
    });
}

void OnboardingStepDots::setCurrent(int index, bool animated)
{
    // Asking for the step already shown returns early, so no animation restarts and m_previous is
    // left as it was.
    if (index == m_current)
        return;
    m_previous = m_current;
    m_current = index;
    m_animation.stop();
    // Without animation, a progress of 1 draws the new state at once; with animation, the
    // animation's values take over from here.
    m_progress = 1.0;
    if (animated)
        m_animation.start();
    update();
}

void OnboardingStepDots::setColors(const QColor& reached, const QColor& ahead)
{
    m_reached = reached;
    m_ahead = ahead;
    update();
}

qreal OnboardingStepDots::dotWidth(int index) const
{
    // Moving from step 0 to step 1, at progress 0.5 dot 0 is drawn 28 + (10 − 28) × 0.5 = 19 wide,
    // and dot 1 is also 19 wide on its way from 10 to 28.
    const qreal before = index == m_previous ? longWidth : shortWidth;
    const qreal after = index == m_current ? longWidth : shortWidth;
    return before + (after - before) * m_progress;
}

QSize OnboardingStepDots::sizeHint() const
{
    // The settled width is one long dot plus count − 1 short dots with their gaps. For three steps
    // that is 28 + 2 × (10 + 10) = 68.
    return QSize(int(longWidth + (m_count - 1) * (shortWidth + spacing)), int(dotHeight));
}

void OnboardingStepDots::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The total is made from the current blended widths, so the row stays centred while the dots
    // change size.
    qreal total = spacing * (m_count - 1);
    for (int i = 0; i < m_count; ++i)
        total += dotWidth(i);
    qreal x = (width() - total) / 2;
    const qreal y = (height() - dotHeight) / 2;
    for (int i = 0; i < m_count; ++i) {
        // A dot counts as reached when its index is at or below the step. This colours every step
        // up to the current one, not only the current dot.
        const QColor before = i <= m_previous ? m_reached : m_ahead;
        const QColor after = i <= m_current ? m_reached : m_ahead;
        const qreal w = dotWidth(i);
        QPainterPath capsule;
        capsule.addRoundedRect(QRectF(x, y, w, dotHeight), dotHeight / 2, dotHeight / 2);
        painter.fillPath(capsule, mix(before, after, m_progress));
        x += w + spacing;
    }
}
