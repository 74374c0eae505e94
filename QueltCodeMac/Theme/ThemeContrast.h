#pragma once

#include "AppTheme.h"

#include <QColor>

// Readability of colours on each other, as the WCAG 2 contrast ratio (1 to 21). Text needs 4.5:1
// against what it sits on; the outline or fill that makes a control visible needs 3:1.
namespace ThemeContrast {

inline constexpr double textMinimum = 4.5;
// The enhanced level: what small text needs so that its thin, antialiased strokes still reach 4.5:1
// where they are drawn.
inline constexpr double smallTextMinimum = 7.0;
inline constexpr double controlMinimum = 3.0;

// The ratio of `foreground` on an opaque `background`; a translucent foreground is laid over it first.
double ratio(const QColor& foreground, const QColor& background);

// `top` laid over an opaque `bottom`: the colour a translucent fill shows.
QColor flattened(const QColor& top, const QColor& bottom);

// `preferred`, moved toward `strongest` only as far as it takes to reach `minimum` on `surface`
// (`strongest` itself when even that falls short).
QColor legibleOn(const QColor& preferred, const QColor& strongest, const QColor& surface, double minimum = textMinimum);

// The colour of text on `fill` (the accent of a primary button, a selected segment): white when it
// reads at 4.5:1, else the theme's background, else whichever of black and white reads better (one
// of the two always reaches 4.5:1).
QColor textOn(const AppTheme& theme, const QColor& fill);

// The outline of a control (a check box, a field, a bordered button): the theme's border colour,
// moved toward its text colour only as far as it takes to stand out at 3:1 on each of the theme's
// surfaces (background, panel, element).
QColor controlOutline(const AppTheme& theme);

} // namespace ThemeContrast
