/*
 * Draws the logo as three gradient-filled leaves, each a closed curve through three unit-space
 * points. QueltLeafShape::path scales the points into a rectangle and joins them with quadratic
 * curves whose control points sit just outside the triangle. paint lays the fixed leaves back to
 * front with a linear gradient across each, and both pixmap and the widget's paintEvent draw
 * through paint.
 */
#include "QueltLogoMark.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

QPainterPath QueltLeafShape::path(const QRectF& rect) const
{
    QPainterPath outline;
    // Any count other than three gives an empty path, which fills nothing.
    if (points.size() != 3)
        return outline;
    const qreal w = rect.width();
    const qreal h = rect.height();
    const auto map = [&](const QPointF& p) { return QPointF(rect.x() + w * p.x(), rect.y() + h * p.y()); };
    const QPointF p0 = map(points[0]);
    const QPointF p1 = map(points[1]);
    const QPointF p2 = map(points[2]);

    outline.moveTo(p0);
    // Each control point pushes one side outward. This one sits 8% of the height above the higher
    // end (y grows down): for p0 (8, 28) and p1 (48, 45) in a 100 square it lands at (28, 20).
    outline.quadTo(QPointF((p0.x() + p1.x()) / 2, std::min(p0.y(), p1.y()) - 0.08 * h), p1);
    outline.quadTo(QPointF(std::max(p1.x(), p2.x()) + 0.06 * w, (p1.y() + p2.y()) / 2), p2);
    outline.quadTo(QPointF(std::min(p2.x(), p0.x()) - 0.06 * w, std::max(p0.y(), p2.y()) + 0.04 * h), p0);
    outline.closeSubpath();
    return outline;
}

namespace {

QColor fraction(qreal red, qreal green, qreal blue)
{
    return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue));
}

struct Leaf {
    QueltLeafShape shape;
    QColor start;
    QColor end;
    QPointF from; // unit coordinates of the square
    QPointF to;
};

// Back to front.
const std::array<Leaf, 3>& leaves()
{
    // Built once on first use and then shared by every paint.
    static const std::array<Leaf, 3> all{{
        {{{QPointF(0.08, 0.28), QPointF(0.48, 0.45), QPointF(0.28, 0.95)}},
         fraction(0.09, 0.89, 0.60), fraction(0.08, 0.50, 0.24), QPointF(0, 0), QPointF(1, 1)},
        {{{QPointF(0.50, 0.02), QPointF(0.86, 0.34), QPointF(0.52, 0.95)}},
         fraction(0.09, 0.64, 0.29), fraction(0.29, 0.87, 0.50), QPointF(0.5, 0), QPointF(0.5, 1)},
        {{{QPointF(0.52, 0.55), QPointF(0.98, 0.58), QPointF(0.70, 0.92)}},
         fraction(0.29, 0.87, 0.50), fraction(0.05, 0.58, 0.45), QPointF(0, 0.5), QPointF(1, 0.5)},
    }};
    return all;
}

} // namespace

// A negative size is treated as 0, and the fixed side rounds up, so 40.5 gives a 41-pixel widget.
QueltLogoMark::QueltLogoMark(qreal size, QWidget* parent) : QWidget(parent), m_size(std::max<qreal>(size, 0))
{
    const int side = static_cast<int>(std::ceil(m_size));
    setFixedSize(side, side);
    setAttribute(Qt::WA_TranslucentBackground);
}

void QueltLogoMark::paint(QPainter& painter, const QRectF& square)
{
    if (square.isEmpty())
        return;
    // Saved and restored so the caller's painter keeps its own hints, pen and brush.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const auto at = [&](const QPointF& unit) {
        return QPointF(square.x() + square.width() * unit.x(), square.y() + square.height() * unit.y());
    };
    for (const Leaf& leaf : leaves()) {
        QLinearGradient gradient(at(leaf.from), at(leaf.to));
        gradient.setColorAt(0, leaf.start);
        gradient.setColorAt(1, leaf.end);
        QPainterPath outline = leaf.shape.path(square);
        outline.setFillRule(Qt::WindingFill);
        painter.fillPath(outline, gradient);
    }
    painter.restore();
}

QPixmap QueltLogoMark::pixmap(int size)
{
    QPixmap image(size, size);
    // Cleared to transparent first, so only the leaves show.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter, QRectF(0, 0, size, size));
    return image;
}

void QueltLogoMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Centres the mark in the widget: with side 41 and size 40.5 the square starts at 0.25.
    const QRectF square((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size);
    paint(painter, square);
}
