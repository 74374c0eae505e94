#pragma once

#include <QEasingCurve>

// The one curve of every onboarding step change: the card transition and the step dots move
// together with it.
namespace OnboardingMotion {

inline constexpr int duration = 380; // milliseconds

// A timing curve with the control points (0.22, 1.0) and (0.36, 1.0): a fast start that settles.
QEasingCurve stepCurve();

} // namespace OnboardingMotion
