#pragma once

#include "Theme/AppTheme.h"

#include <QColor>
#include <QFont>

// The text styles and platform colours of the composers (the chat screen's and the welcome
// screen's), the project chip and the welcome screen. Sizes follow the platform's text styles,
// scaled from the application font so that a larger system font enlarges them all.
namespace ComposerStyle {

QFont title2(bool semibold = false);
QFont title3();
QFont body();
QFont callout();
QFont subheadline();
QFont caption(bool semibold = false);
QFont systemFont(qreal points, bool semibold = false);

// The send button while it can send, the drop highlight, the prominent folder button.
QColor accent(const AppTheme& theme);
// Controls that are off, secondary labels, the disabled send button.
QColor secondary(const AppTheme& theme);
QColor tertiary(const AppTheme& theme);
QColor systemRed();
QColor systemOrange();

} // namespace ComposerStyle
