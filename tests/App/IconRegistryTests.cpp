#include "Icons/IconRegistry.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSet>
#include <QSvgRenderer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

TEST(IconRegistry, EverySymbolMapsToAVendoredIconThatRenders)
{
    const QStringList symbols = IconRegistry::symbols();
    ASSERT_FALSE(symbols.isEmpty());
    for (const QString& symbol : symbols) {
        const auto name = IconRegistry::lucideName(symbol);
        ASSERT_TRUE(name) << symbol.toStdString();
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
    EXPECT_EQ(QSet<QString>(vendored.begin(), vendored.end()), used);

    QFile licence(QStringLiteral(":/icons/LICENSE"));
    ASSERT_TRUE(licence.open(QIODevice::ReadOnly));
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
    EXPECT_TRUE(IconRegistry::pixmap(QStringLiteral("no.such.symbol"), Qt::white, 16).isNull());
}

TEST(IconRegistry, AWidgetShowingASymbolCarriesItsName)
{
    QToolButton button;
    IconRegistry::apply(&button, QStringLiteral("paperclip"), Qt::white, 18);
    EXPECT_EQ(button.property(IconRegistry::symbolProperty).toString(), QStringLiteral("paperclip"));
    EXPECT_FALSE(button.icon().isNull());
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

} // namespace
