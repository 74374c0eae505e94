/*
 * Checks the icon registry against its bundled SVG resources: every symbol must map to a name
 * whose file renders, and the set of files must equal the set the symbols use, with the licence
 * file beside them. Further tests check that unknown symbols give a null pixmap, and that apply
 * stores the symbol on the widget and sets its icon size. Others check that pixmaps are drawn in
 * the tint, that a repeated request returns the same drawing only for an identical tint, size and
 * pixel ratio, and that filled variants differ from outlines. The last test writes a screenshot
 * sheet of every symbol.
 */
#include "Icons/IconRegistry.h"
#include "WidgetScreenshot.h"

#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSet>
#include <QSvgRenderer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace icon_registry_tests {

namespace {

TEST(IconRegistry, EverySymbolMapsToAVendoredIconThatRenders)
{
    const QStringList symbols = IconRegistry::symbols();
    // Guards against an empty list, which would let the loop below pass without checking anything.
    ASSERT_FALSE(symbols.isEmpty());
    for (const QString& symbol : symbols) {
        const auto name = IconRegistry::lucideName(symbol);
        ASSERT_TRUE(name) << symbol.toStdString();
        // An invalid renderer means the resource path names no file or the file is not parseable
        // SVG.
        QSvgRenderer renderer(IconRegistry::resourcePath(*name));
        EXPECT_TRUE(renderer.isValid()) << symbol.toStdString() << " -> " << name->toStdString();
        EXPECT_FALSE(IconRegistry::pixmap(symbol, Qt::white, 16).isNull()) << symbol.toStdString();
    }
}

TEST(IconRegistry, EveryVendoredIconIsUsedAndTheLicenceTravelsWithThem)
{
    QSet<QString> used;
    for (const QString& symbol : IconRegistry::symbols())
        used.insert(*IconRegistry::lucideName(symbol) + QStringLiteral(".svg"));
    const QStringList vendored = QDir(QStringLiteral(":/icons")).entryList({QStringLiteral("*.svg")}, QDir::Files);
    // Set equality fails both on a bundled file no symbol uses and on a used name with no file.
    EXPECT_EQ(QSet<QString>(vendored.begin(), vendored.end()), used);

    QFile licence(QStringLiteral(":/icons/LICENSE"));
    ASSERT_TRUE(licence.open(QIODevice::ReadOnly));
    // Compares the raw bytes at the very start of the file, so any byte before the heading would
    // fail it.
    EXPECT_TRUE(licence.readAll().startsWith("ISC License"));
}

TEST(IconRegistry, TheSymbolsTheShellAndThemesNameAreKnown)
{
    for (const char* symbol : {"gearshape", "exclamationmark.triangle", "xmark", "link", "checkmark.circle.fill",
                               "arrow.down.circle", "trash", "checkmark.seal.fill", "paperclip", "arrow.up.circle.fill",
                               "stop.circle.fill", "moon.stars", "snowflake", "cup.and.saucer",
                               "theatermask.and.paintbrush", "building.2", "terminal", "sun.dust",
                               "bolt.trianglebadge.exclamationmark"})
        EXPECT_TRUE(IconRegistry::lucideName(QString::fromUtf8(symbol))) << symbol;
    EXPECT_FALSE(IconRegistry::lucideName(QStringLiteral("no.such.symbol")));
    // An unknown symbol yields a null pixmap rather than a fallback drawing.
    EXPECT_TRUE(IconRegistry::pixmap(QStringLiteral("no.such.symbol"), Qt::white, 16).isNull());
}

TEST(IconRegistry, AWidgetShowingASymbolCarriesItsName)
{
    QToolButton button;
    IconRegistry::apply(&button, QStringLiteral("paperclip"), Qt::white, 18);
    EXPECT_EQ(button.property(IconRegistry::symbolProperty).toString(), QStringLiteral("paperclip"));
    EXPECT_FALSE(button.icon().isNull());
    // The size argument becomes both sides of the button's icon size: 18 gives 18 by 18.
    EXPECT_EQ(button.iconSize(), QSize(18, 18));

    QLabel label;
    IconRegistry::apply(&label, QStringLiteral("xmark"), Qt::red, 12);
    EXPECT_EQ(label.property(IconRegistry::symbolProperty).toString(), QStringLiteral("xmark"));
    EXPECT_FALSE(label.pixmap().isNull());
}

TEST(IconRegistry, IconsAreDrawnInTheTint)
{
    const QImage image = IconRegistry::pixmap(QStringLiteral("circle"), QColor(255, 0, 0), 48).toImage();
    bool sawTint = false;
    // Only fully opaque pixels are checked, because antialiased edges blend the tint with
    // transparency; the first one found ends both loops.
    for (int y = 0; y < image.height() && !sawTint; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() == 255) {
                EXPECT_EQ(pixel, QColor(255, 0, 0));
                sawTint = true;
                break;
            }
        }
    }
    EXPECT_TRUE(sawTint);
}

// Icons are drawn once and reused: a second request gets what the first drew, and a request that
// differs in any way is drawn afresh, never served from another's drawing.
TEST(IconRegistry, ARepeatedRequestGetsTheSameIconAndAnyOtherItsOwn)
{
    // Returns the pixel with the highest alpha. The strict comparison keeps the first among
    // equals, and a blank image gives transparent black.
    const auto opaquePixel = [](const QPixmap& pixmap) {
        const QImage image = pixmap.toImage();
        QColor most(0, 0, 0, 0);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).alpha() > most.alpha())
                    most = image.pixelColor(x, y);
        return most;
    };
    const QString circle = QStringLiteral("circle");
    const QPixmap first = IconRegistry::pixmap(circle, QColor(255, 0, 0), 24);
    EXPECT_EQ(IconRegistry::pixmap(circle, QColor(255, 0, 0), 24).toImage(), first.toImage());

    struct Case {
        const char* name;
        QColor tint;
        int size;
        qreal ratio;
        QColor pixel; // the colour of its most opaque pixel
        int side;     // in device pixels
    };
    // The side is size times ratio: 24 at ratio 2.0 gives 48 device pixels. The half-transparent
    // tint still checks as pure red because rgb() drops alpha.
    const Case cases[] = {
        {"another tint", QColor(0, 0, 255), 24, 1.0, QColor(0, 0, 255), 24},
        {"the same tint, half transparent", QColor(255, 0, 0, 128), 24, 1.0, QColor(255, 0, 0), 24},
        {"another size", QColor(255, 0, 0), 32, 1.0, QColor(255, 0, 0), 32},
        {"another pixel ratio", QColor(255, 0, 0), 24, 2.0, QColor(255, 0, 0), 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QPixmap pixmap = IconRegistry::pixmap(circle, c.tint, c.size, c.ratio);
        EXPECT_EQ(pixmap.width(), c.side);
        EXPECT_EQ(pixmap.devicePixelRatio(), c.ratio);
        EXPECT_EQ(opaquePixel(pixmap).rgb(), c.pixel.rgb());
        // Every case must differ from the first drawing, so a cache keyed on the symbol alone
        // would fail here.
        EXPECT_NE(pixmap.toImage(), first.toImage());
    }
}

TEST(IconRegistry, FilledSymbolsFillTheirShapeAndCutTheMarkOut)
{
    const QImage image = IconRegistry::pixmap(QStringLiteral("checkmark.circle.fill"), QColor(0, 200, 0), 48).toImage();
    // Inside the circle, away from the check: the tint. On the check's stroke: transparent.
    EXPECT_EQ(image.pixelColor(24, 10), QColor(0, 200, 0));
    EXPECT_EQ(image.pixelColor(21, 29).alpha(), 0);
    // The outline form of the same icon leaves the inside empty.
    const QImage outline = IconRegistry::pixmap(QStringLiteral("xmark.circle"), QColor(0, 200, 0), 48).toImage();
    EXPECT_EQ(outline.pixelColor(24, 10).alpha(), 0);
}

TEST(IconRegistry, SheetOfEverySymbolForAPersonToLookAt)
{
    QWidget sheet;
    sheet.setAutoFillBackground(true);
    sheet.setPalette(QPalette(QColor(12, 12, 12)));
    auto* grid = new QGridLayout(&sheet);
    grid->setSpacing(6);
    const QStringList symbols = IconRegistry::symbols();
    for (qsizetype i = 0; i < symbols.size(); ++i) {
        auto* cell = new QWidget(&sheet);
        auto* row = new QHBoxLayout(cell);
        row->setContentsMargins(4, 2, 4, 2);
        auto* icon = new QLabel(cell);
        IconRegistry::apply(icon, symbols[i], QColor(232, 232, 232), 20);
        auto* name = new QLabel(symbols[i], cell);
        name->setStyleSheet(QStringLiteral("color: #888888; font-size: 11px"));
        row->addWidget(icon);
        row->addWidget(name, 1);
        // Four columns: symbol index 9 goes to row 2, column 1.
        grid->addWidget(cell, int(i / 4), int(i % 4));
    }
    // A fixed width of 1000 with the layout's preferred height, so every row gets the height it
    // asks for.
    sheet.resize(1000, sheet.sizeHint().height());
    EXPECT_FALSE(saveScreenshot(&sheet, QStringLiteral("icon-sheet")).isEmpty());
}

} // namespace

} // namespace icon_registry_tests
