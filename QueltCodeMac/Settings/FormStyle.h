#pragma once

#include "Theme/AppTheme.h"

#include <QColor>
#include <QFont>

class QAbstractButton;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The look of the form screens (sign-in, the settings sheet): the platform's text styles, its status
// colours and the button, field and group-box styles, all drawn from the theme so they restyle
// with it.
namespace FormStyle {

QFont largeTitle();
QFont title2(bool semibold = false);
QFont title3();
QFont subheadline(QFont::Weight weight = QFont::Normal);
QFont footnote(bool semibold = false);
QFont caption();
QFont caption2();
// Digits of one width, so counts do not jitter as they change.
QFont monospacedDigits(QFont font);

QColor red();
QColor orange();
QColor green();
QColor blue();

// Text of `label` in `color`.
void setTextColor(QLabel* label, const QColor& color);
// Filled with the accent, its text in the colour that reads on the accent.
void prominent(QPushButton* button, const AppTheme& theme);
// Outlined on the element colour; a destructive one has red text.
void bordered(QPushButton* button, const AppTheme& theme, bool destructive = false);
// A checkable choice among a few (a segment, a sign-in method): outlined on the element colour with
// secondary text; when checked, filled with the accent, its text in the colour that reads on the
// accent. `extra` adds declarations (padding, corner radii).
void segment(QPushButton* button, const AppTheme& theme, const QString& extra);
// A rounded-border text field on the panel colour.
void field(QLineEdit* field, const AppTheme& theme);
// A titled box with a thin border; its title in the secondary text colour.
void group(QGroupBox* box, const AppTheme& theme);
// A plain text button in the accent colour (a link).
void link(QAbstractButton* button, const AppTheme& theme);

} // namespace FormStyle
