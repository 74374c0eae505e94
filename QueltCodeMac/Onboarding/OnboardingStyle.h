#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>

class QPainter;
class QWidget;

// Text styles and drawing helpers of the onboarding flow. Sizes follow the platform's text styles,
// scaled from the application font like the other screens'.
namespace OnboardingStyle {

QFont font(qreal points, QFont::Weight weight = QFont::Normal);
QFont title3(QFont::Weight weight = QFont::Normal);   // 15 pt
QFont headline();                                      // 13 pt semibold
QFont callout();                                       // 12 pt
QFont subheadline(QFont::Weight weight = QFont::Normal); // 11 pt
QFont caption(QFont::Weight weight = QFont::Normal);   // 10 pt

QColor systemRed();

// Text (and plain fill) colour of a label or a painted widget.
void setInk(QWidget* widget, const QColor& color);

// A rounded rectangle with a fill and, when `stroke` is valid, a 1 pt outline inside it.
void paintRoundedBox(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill,
                     const QColor& stroke = QColor());

} // namespace OnboardingStyle
