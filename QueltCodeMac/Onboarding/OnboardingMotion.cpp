/*
 * Builds the step easing curve as a single cubic Bezier segment ending at (1, 1).
 */
#include "OnboardingMotion.h"

#include <QPointF>

namespace OnboardingMotion {

QEasingCurve stepCurve()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.22, 1.0), QPointF(0.36, 1.0), QPointF(1.0, 1.0));
    return curve;
}

} // namespace OnboardingMotion
