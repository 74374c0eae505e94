/*
 * Paints a label-less check box itself: a 16-pixel box inside a 2-pixel margin, at a fixed 20 by
 * 20 size. setTheme derives the outline, fill, mark and focus colours and repaints. The
 * constructor starts from the midnight theme until a caller passes its own. paintEvent fills and
 * ticks the box when it is checked, strokes an outline when it is clear, dims it when disabled and
 * rings the whole widget when focused.
 */
#include "FormCheckBox.h"

#include "Theme/ThemeContrast.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int boxSize = 16;
constexpr int margin = 2;

} // namespace

FormCheckBox::FormCheckBox(QWidget* parent) : QCheckBox(parent)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setTheme(AppTheme::midnight());
}

void FormCheckBox::setTheme(const AppTheme& theme)
{
    m_outline = ThemeContrast::controlOutline(theme);
    m_fill = theme.accent.qColor();
    m_mark = ThemeContrast::textOn(theme, m_fill);
    m_focus = theme.accent.qColor();
    update();
}

QSize FormCheckBox::sizeHint() const
{
    // 16 + 2 × 2 = 20 pixels each way.
    return QSize(boxSize + 2 * margin, boxSize + 2 * margin);
}

QSize FormCheckBox::minimumSizeHint() const
{
    return sizeHint();
}

bool FormCheckBox::hitButton(const QPoint& position) const
{
    // The whole widget, margin included, takes the click.
    return rect().contains(position);
}

void FormCheckBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A disabled box is drawn at 45% opacity.
    if (!isEnabled())
        painter.setOpacity(0.45);
    const QRectF box(margin, margin, boxSize, boxSize);
    QPainterPath shape;
    // The rounded shape is inset by 1 pixel on each side and has 3-pixel corners.
    shape.addRoundedRect(box.adjusted(1, 1, -1, -1), 3, 3);
    if (isChecked()) {
        painter.fillPath(shape, m_fill);
        QPen pen(m_mark, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        // The tick's three points are offsets from the box's top-left corner.
        const QPointF mark[] = {box.topLeft() + QPointF(4.0, 8.5), box.topLeft() + QPointF(7.0, 11.5),
                                box.topLeft() + QPointF(12.0, 5.0)};
        painter.drawPolyline(mark, 3);
    } else {
        // A 2-pixel ring: the middle of it lands on whole pixels in the outline colour itself.
        painter.setPen(QPen(m_outline, 2.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
    }
    if (hasFocus()) {
        // The focus ring is drawn at full opacity, even on a dimmed box.
        painter.setOpacity(1.0);
        painter.setPen(QPen(m_focus, 1.0));
        painter.setBrush(Qt::NoBrush);
        // The half-pixel inset puts the 1-pixel ring on whole pixels along the widget's edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
}
