/*
 * Checks that paintRoundedPanel paints the same pixels as a reference antialiased QPainterPath,
 * within a small per-channel tolerance, and that it paints only inside the rect it is given.
 * drawnAsPath and drawnAsPanel each render into a fresh transparent premultiplied ARGB image of
 * the same size at the origin, so largestDifference can compare them pixel for pixel. The second
 * test paints a bordered panel off-centre in a larger image and probes single pixels just outside
 * and on each edge.
 */
#include "Chat/RoundedPanel.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <cstdlib>

namespace rounded_panel_tests {

namespace {

// What the panel must look like: the antialiased path it stands in for.
QImage drawnAsPath(QSize size, int radius, const QColor& fill, const QColor& border)
{
    // Same format and transparent start as drawnAsPanel, so any difference comes from the painting
    // alone.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QRectF rect(QPointF(0, 0), QSizeF(size));
    // With a border the path is inset by half a pixel, so a 1-pixel pen centred on it covers
    // exactly the outermost pixel row. For 300 by 80 the path runs from 0.5 to 299.5 and the
    // stroke spans 0 to 300. Without a border the fill covers the whole rect.
    path.addRoundedRect(border.isValid() ? rect.adjusted(0.5, 0.5, -0.5, -0.5) : rect, radius, radius);
    // Fill first and stroke after, so the border lies over the fill's antialiased edge.
    painter.fillPath(path, fill);
    if (border.isValid()) {
        painter.setPen(QPen(border, 1));
        painter.drawPath(path);
    }
    return image;
}

QImage drawnAsPanel(QSize size, int radius, const QColor& fill, const QColor& border)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Drawn at the origin with the image's own size, so its pixels line up with drawnAsPath's.
    paintRoundedPanel(painter, QRect(QPoint(0, 0), size), radius, fill, border);
    return image;
}

// The largest difference of any channel of any pixel (out of 255).
int largestDifference(const QImage& a, const QImage& b)
{
    // Walks a's dimensions, so b must be at least as large; every caller passes images of equal
    // size.
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // A QRgb packs four 8-bit channels, and these shifts pick out blue, green, red and
            // alpha in turn.
            for (int shift : {0, 8, 16, 24})
                largest = std::max(largest, std::abs(int((p >> shift) & 0xff) - int((q >> shift) & 0xff)));
        }
    // The worst single channel decides, so one deviant pixel anywhere fails the case.
    return largest;
}

TEST(RoundedPanel, LooksLikeTheRoundedPathItStandsIn)
{
    // A default QColor is invalid, and both renderers then skip the border and the half-pixel
    // inset.
    struct Case {
        const char* name;
        QSize size;
        int radius;
        QColor fill;
        QColor border;
    };
    const Case cases[] = {
        {"a bubble without border", {300, 80}, 12, QColor(40, 44, 52), QColor()},
        {"a card with a border", {420, 160}, 10, QColor(30, 30, 30), QColor(90, 90, 90)},
        {"translucent fill and border", {200, 61}, 10, QColor(255, 255, 255, 20), QColor(255, 255, 255, 60)},
        {"just large enough for the corners", {23, 23}, 10, QColor(10, 120, 200), QColor(0, 0, 0)},
        {"smaller than its corners", {12, 40}, 10, QColor(10, 120, 200), QColor(0, 0, 0)},
    };
    // SCOPED_TRACE names the failing case in the report, since all cases share one assertion.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Twice: the second time the corners come from what the first drew.
        for (int round = 0; round < 2; ++round)
            EXPECT_LE(largestDifference(drawnAsPanel(c.size, c.radius, c.fill, c.border),
                                        drawnAsPath(c.size, c.radius, c.fill, c.border)),
                      2); // where a corner meets its edge, antialiasing rounds a little differently
    }
}

TEST(RoundedPanel, DrawsWhereItIsToldAndNowhereElse)
{
    QImage image(100, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintRoundedPanel(painter, QRect(20, 10, 60, 40), 8, QColor(200, 0, 0), QColor(0, 0, 200));
    // Ends painting before the pixels are read back.
    painter.end();
    // The panel covers x 20 to 79 and y 10 to 49, so columns 19 and 80 and rows 9 and 50 are the
    // first pixels outside it.
    EXPECT_EQ(qAlpha(image.pixel(19, 30)), 0);
    EXPECT_EQ(qAlpha(image.pixel(80, 30)), 0);
    EXPECT_EQ(qAlpha(image.pixel(50, 9)), 0);
    EXPECT_EQ(qAlpha(image.pixel(50, 50)), 0);
    // With the half-pixel inset the 1-pixel border covers row 10 fully, so the exact opaque colour
    // is expected here.
    EXPECT_EQ(image.pixelColor(50, 10), QColor(0, 0, 200));  // the border's top line
    EXPECT_EQ(image.pixelColor(50, 30), QColor(200, 0, 0));  // the fill
    // The top-left corner pixel lies outside the radius-8 arc, so it must stay fully transparent.
    EXPECT_EQ(qAlpha(image.pixel(20, 10)), 0);               // outside the rounded corner
}

} // namespace

} // namespace rounded_panel_tests
