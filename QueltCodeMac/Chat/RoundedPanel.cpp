#include "RoundedPanel.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

void drawPath(QPainter& painter, const QRectF& rect, int radius, const QColor& fill, const QColor& border)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // A 1-pixel border is drawn on the half-pixel so that it covers whole pixels.
    path.addRoundedRect(border.isValid() ? rect.adjusted(0.5, 0.5, -0.5, -0.5) : rect, radius, radius);
    painter.fillPath(path, fill);
    if (border.isValid()) {
        painter.setPen(QPen(border, 1));
        painter.drawPath(path);
    }
    painter.restore();
}

// One look drawn once: a small panel whose corners are copied as they are, and the colour of its
// straight outer edge (the border over the fill, or the fill alone).
struct Patch {
    QPixmap image;
    QColor edge;
};

const Patch& patchFor(int radius, const QColor& fill, const QColor& border, qreal ratio, int side)
{
    static QHash<QString, Patch> patches;
    const QString key = QStringLiteral("%1:%2:%3:%4")
                            .arg(radius)
                            .arg(fill.name(QColor::HexArgb), border.isValid() ? border.name(QColor::HexArgb) : QString())
                            .arg(ratio);
    auto found = patches.constFind(key);
    if (found != patches.constEnd())
        return *found;
    QImage image(qRound(side * ratio), qRound(side * ratio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawPath(painter, QRectF(0, 0, side, side), radius, fill, border);
    painter.end();
    Patch patch{QPixmap::fromImage(image), image.pixelColor(image.width() / 2, 0)};
    // Themes are few; a bound keeps a stream of unusual colours from growing this for ever.
    if (patches.size() > 64)
        patches.clear();
    return *patches.insert(key, patch);
}

} // namespace

void paintRoundedPanel(QPainter& painter, const QRect& rect, int radius, const QColor& fill, const QColor& border)
{
    // Each corner piece holds a whole corner; everything between them is straight.
    const int corner = radius + 1;
    const int side = 2 * corner + 1;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    if (rect.width() < side || rect.height() < side || ratio != qRound(ratio)) {
        drawPath(painter, rect, radius, fill, border);
        return;
    }
    const Patch& patch = patchFor(radius, fill, border, ratio, side);

    const int left = rect.left(), top = rect.top(), right = rect.right() + 1, bottom = rect.bottom() + 1;
    const int px = qRound(ratio); // device pixels per logical pixel
    const int edge = 1;           // the outer line, in logical pixels
    const auto copyCorner = [&](int x, int y, int fromX, int fromY) {
        painter.drawPixmap(QPoint(x, y), patch.image, QRect(fromX * px, fromY * px, corner * px, corner * px));
    };
    copyCorner(left, top, 0, 0);
    copyCorner(right - corner, top, side - corner, 0);
    copyCorner(left, bottom - corner, 0, side - corner);
    copyCorner(right - corner, bottom - corner, side - corner, side - corner);

    // The straight outer lines, then the fill inside them.
    painter.fillRect(QRect(left + corner, top, right - left - 2 * corner, edge), patch.edge);
    painter.fillRect(QRect(left + corner, bottom - edge, right - left - 2 * corner, edge), patch.edge);
    painter.fillRect(QRect(left, top + corner, edge, bottom - top - 2 * corner), patch.edge);
    painter.fillRect(QRect(right - edge, top + corner, edge, bottom - top - 2 * corner), patch.edge);
    painter.fillRect(QRect(left + corner, top + edge, right - left - 2 * corner, corner - edge), fill);
    painter.fillRect(QRect(left + edge, top + corner, right - left - 2 * edge, bottom - top - 2 * corner), fill);
    painter.fillRect(QRect(left + corner, bottom - corner, right - left - 2 * corner, corner - edge), fill);
}
