#include "Views/QueltLogoMark.h"
#include "WidgetScreenshot.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace quelt_logo_mark_tests {

namespace {

TEST(QueltLeafShape, OnlyThreePointsMakeAnOutline)
{
    const QRectF square(0, 0, 100, 100);
    EXPECT_TRUE((QueltLeafShape{{QPointF(0.1, 0.1), QPointF(0.9, 0.5)}}.path(square).isEmpty()));
    EXPECT_TRUE(
        (QueltLeafShape{{QPointF(0.1, 0.1), QPointF(0.9, 0.5), QPointF(0.5, 0.9), QPointF(0.2, 0.8)}}.path(square).isEmpty()));
    EXPECT_FALSE((QueltLeafShape{{QPointF(0.1, 0.1), QPointF(0.9, 0.5), QPointF(0.5, 0.9)}}.path(square).isEmpty()));
}

// QPainterPath keeps a quadratic curve as a cubic one; its quadratic control point is recovered
// from the first cubic control point: C = P0 + 3/2 (c1 - P0).
QPointF quadraticControl(const QPainterPath& path, int curveStart)
{
    const QPointF from(path.elementAt(curveStart - 1).x, path.elementAt(curveStart - 1).y);
    const QPointF c1(path.elementAt(curveStart).x, path.elementAt(curveStart).y);
    return from + (c1 - from) * 1.5;
}

void expectNear(const QPointF& actual, const QPointF& expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
}

TEST(QueltLeafShape, TheOutlineFollowsTheCurvesControlPoints)
{
    const QueltLeafShape leaf{{QPointF(0.2, 0.2), QPointF(0.8, 0.4), QPointF(0.4, 0.8)}};
    const QPainterPath path = leaf.path(QRectF(10, 20, 100, 200));
    // A move and three curves of three elements each.
    ASSERT_GE(path.elementCount(), 10);
    const auto at = [&](int i) { return QPointF(path.elementAt(i).x, path.elementAt(i).y); };
    expectNear(at(0), QPointF(30, 60));
    expectNear(at(3), QPointF(90, 100));
    expectNear(at(6), QPointF(50, 180));
    expectNear(at(9), QPointF(30, 60));
    expectNear(quadraticControl(path, 1), QPointF(60, 60 - 16)); // halfway, 0.08 H above the higher end
    expectNear(quadraticControl(path, 4), QPointF(90 + 6, 140)); // 0.06 W right of the rightmost, halfway down
    expectNear(quadraticControl(path, 7), QPointF(30 - 6, 188)); // 0.06 W left, 0.04 H below the lower end
}

TEST(QueltLogoMark, TakesExactlyItsSquareAndNothingAtZero)
{
    EXPECT_EQ(QueltLogoMark(64).size(), QSize(64, 64));
    EXPECT_EQ(QueltLogoMark(0).size(), QSize(0, 0));
    EXPECT_TRUE(QueltLogoMark::pixmap(0).isNull());
}

TEST(QueltLogoMark, DrawsTheFrontLeafOverTheOthers)
{
    const QImage image = QueltLogoMark::pixmap(200).toImage();
    // Inside leaf 3, the front one: its left-to-right gradient at 70 % across.
    const QColor front = image.pixelColor(140, 130);
    const auto mix = [](qreal a, qreal b, qreal t) { return qRound((a + (b - a) * t) * 255); };
    EXPECT_NEAR(front.red(), mix(0.29, 0.05, 0.70), 3);
    EXPECT_NEAR(front.green(), mix(0.87, 0.58, 0.70), 3);
    EXPECT_NEAR(front.blue(), mix(0.50, 0.45, 0.70), 3);
    EXPECT_EQ(image.pixelColor(2, 2).alpha(), 0);

    QWidget backdrop;
    backdrop.setAutoFillBackground(true);
    backdrop.setPalette(QPalette(QColor(12, 12, 12)));
    backdrop.resize(200, 200);
    QueltLogoMark mark(160, &backdrop);
    mark.move(20, 20);
    EXPECT_FALSE(saveScreenshot(&backdrop, QStringLiteral("logo-mark-160")).isEmpty());
}

} // namespace

} // namespace quelt_logo_mark_tests
