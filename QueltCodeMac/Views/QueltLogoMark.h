#pragma once

#include <QPainterPath>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QVector>
#include <QWidget>

// One leaf of the logo: three points in unit coordinates (0..1, y down) joined by three quadratic
// curves. Any other number of points makes an empty outline.
struct QueltLeafShape {
    QVector<QPointF> points;

    // The outline in `rect`: x scales with its width, y with its height.
    QPainterPath path(const QRectF& rect) const;
};

// The product's logo drawn in code: three overlapping leaves with fixed two-colour gradients (it does
// not follow the theme), in a square of side `size`.
class QueltLogoMark : public QWidget {
    Q_OBJECT
public:
    explicit QueltLogoMark(qreal size, QWidget* parent = nullptr);

    qreal markSize() const { return m_size; }

    // Draws the logo into `square`; each gradient spans the whole square.
    static void paint(QPainter& painter, const QRectF& square);
    // The logo as an image (for the window icon).
    static QPixmap pixmap(int size);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_size;
};
