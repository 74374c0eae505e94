/*
 * Turns system symbol names into tinted pixmaps and icons. A static table maps each symbol to a
 * Lucide name, svgSource reads that icon's SVG from resources once per name, and pixmap swaps the
 * SVG's currentColor for the tint, renders it at the requested size and ratio, then keeps the
 * result in QPixmapCache. For symbols marked filled, filledParts splits the SVG so the first shape
 * is painted solid and the remaining marks are erased from it. icon and the apply overloads build
 * on pixmap. All caches are function-local statics with no locking.
 */
#include "IconRegistry.h"

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPixmapCache>
#include <QRegularExpression>
#include <QSvgRenderer>

#include <map>

namespace {

// One table row; filled defaults to false, so most rows give only the Lucide name and are drawn as
// plain outlines.
struct Entry {
    QString lucideName;
    // A filled symbol: the icon's first shape is filled with the tint and the rest is cut out of it.
    bool filled = false;
};

// The system symbol names the views use, each with the Lucide icon that stands for it.
const std::map<QString, Entry>& table()
{
    // Built once on first call. Because std::map keeps its keys ordered, symbols() comes out
    // sorted. Several symbols share one Lucide name ("bolt.circle" and
    // "bolt.trianglebadge.exclamationmark" both give zap), and "xmark.circle" and
    // "xmark.circle.fill" differ only in the filled flag.
    static const std::map<QString, Entry> symbols{
        {QStringLiteral("archivebox"), {QStringLiteral("archive")}},
        {QStringLiteral("arrow.down.circle"), {QStringLiteral("circle-arrow-down")}},
        {QStringLiteral("arrow.up.circle.fill"), {QStringLiteral("circle-arrow-up"), true}},
        {QStringLiteral("arrow.up.right.square"), {QStringLiteral("square-arrow-out-up-right")}},
        {QStringLiteral("bolt.circle"), {QStringLiteral("zap")}},
        {QStringLiteral("bolt.trianglebadge.exclamationmark"), {QStringLiteral("zap")}},
        {QStringLiteral("brain"), {QStringLiteral("brain")}},
        {QStringLiteral("brain.head.profile"), {QStringLiteral("brain")}},
        {QStringLiteral("building.2"), {QStringLiteral("building-2")}},
        {QStringLiteral("checklist"), {QStringLiteral("list-checks")}},
        {QStringLiteral("checkmark"), {QStringLiteral("check")}},
        {QStringLiteral("checkmark.circle.fill"), {QStringLiteral("circle-check"), true}},
        {QStringLiteral("checkmark.seal.fill"), {QStringLiteral("badge-check"), true}},
        {QStringLiteral("chevron.down"), {QStringLiteral("chevron-down")}},
        {QStringLiteral("chevron.left"), {QStringLiteral("chevron-left")}},
        {QStringLiteral("chevron.left.forwardslash.chevron.right"), {QStringLiteral("code")}},
        {QStringLiteral("chevron.right"), {QStringLiteral("chevron-right")}},
        {QStringLiteral("chevron.up"), {QStringLiteral("chevron-up")}},
        {QStringLiteral("circle"), {QStringLiteral("circle")}},
        {QStringLiteral("circle.dashed"), {QStringLiteral("circle-dashed")}},
        {QStringLiteral("circle.lefthalf.filled"), {QStringLiteral("contrast")}},
        {QStringLiteral("cup.and.saucer"), {QStringLiteral("coffee")}},
        {QStringLiteral("curlybraces"), {QStringLiteral("braces")}},
        {QStringLiteral("doc"), {QStringLiteral("file")}},
        {QStringLiteral("doc.badge.gearshape"), {QStringLiteral("file-cog")}},
        {QStringLiteral("doc.badge.plus"), {QStringLiteral("file-plus")}},
        {QStringLiteral("doc.richtext"), {QStringLiteral("file-type")}},
        {QStringLiteral("doc.text"), {QStringLiteral("file-text")}},
        {QStringLiteral("doc.text.viewfinder"), {QStringLiteral("file-search")}},
        {QStringLiteral("exclamationmark.circle"), {QStringLiteral("circle-alert")}},
        {QStringLiteral("exclamationmark.triangle"), {QStringLiteral("triangle-alert")}},
        {QStringLiteral("film"), {QStringLiteral("film")}},
        {QStringLiteral("folder"), {QStringLiteral("folder")}},
        {QStringLiteral("folder.badge.gearshape"), {QStringLiteral("folder-cog")}},
        {QStringLiteral("folder.badge.plus"), {QStringLiteral("folder-plus")}},
        {QStringLiteral("folder.fill"), {QStringLiteral("folder-closed"), true}},
        {QStringLiteral("gearshape"), {QStringLiteral("settings")}},
        {QStringLiteral("globe"), {QStringLiteral("globe")}},
        {QStringLiteral("hand.raised"), {QStringLiteral("hand")}},
        {QStringLiteral("house"), {QStringLiteral("house")}},
        {QStringLiteral("laptopcomputer"), {QStringLiteral("laptop")}},
        {QStringLiteral("link"), {QStringLiteral("link")}},
        {QStringLiteral("lock.shield"), {QStringLiteral("shield")}},
        {QStringLiteral("magnifyingglass"), {QStringLiteral("search")}},
        {QStringLiteral("moon.stars"), {QStringLiteral("moon-star")}},
        {QStringLiteral("music.note"), {QStringLiteral("music")}},
        {QStringLiteral("paperclip"), {QStringLiteral("paperclip")}},
        {QStringLiteral("pencil"), {QStringLiteral("pencil")}},
        {QStringLiteral("person.2"), {QStringLiteral("users")}},
        {QStringLiteral("photo"), {QStringLiteral("image")}},
        {QStringLiteral("plus"), {QStringLiteral("plus")}},
        {QStringLiteral("questionmark.bubble"), {QStringLiteral("message-circle-question-mark")}},
        {QStringLiteral("questionmark.circle"), {QStringLiteral("circle-question-mark")}},
        {QStringLiteral("shippingbox"), {QStringLiteral("package")}},
        {QStringLiteral("snowflake"), {QStringLiteral("snowflake")}},
        {QStringLiteral("sparkles.rectangle.stack"), {QStringLiteral("layers")}},
        {QStringLiteral("square.and.pencil"), {QStringLiteral("square-pen")}},
        {QStringLiteral("stop.circle.fill"), {QStringLiteral("circle-stop"), true}},
        {QStringLiteral("sun.dust"), {QStringLiteral("sun-dim")}},
        {QStringLiteral("terminal"), {QStringLiteral("terminal")}},
        {QStringLiteral("theatermask.and.paintbrush"), {QStringLiteral("drama")}},
        {QStringLiteral("trash"), {QStringLiteral("trash-2")}},
        {QStringLiteral("waveform.circle.fill"), {QStringLiteral("audio-waveform")}},
        {QStringLiteral("wrench"), {QStringLiteral("wrench")}},
        {QStringLiteral("xmark"), {QStringLiteral("x")}},
        {QStringLiteral("xmark.circle"), {QStringLiteral("circle-x")}},
        {QStringLiteral("xmark.circle.fill"), {QStringLiteral("circle-x"), true}},
    };
    return symbols;
}

QByteArray svgSource(const QString& lucideName)
{
    // Also stores the result of a failed read, an empty array, so a missing resource is looked up
    // only once and every later call gets the same empty source.
    static QHash<QString, QByteArray> cache;
    const auto found = cache.constFind(lucideName);
    if (found != cache.constEnd())
        return *found;
    QFile file(IconRegistry::resourcePath(lucideName));
    // A file that cannot be opened yields empty bytes rather than an error; the renderer later
    // finds these invalid and pixmap returns a null pixmap.
    const QByteArray source = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    cache.insert(lucideName, source);
    return source;
}

struct FilledParts {
    QByteArray body;   // the first shape, filled
    QByteArray cutOut; // the other shapes, in opaque black (closed ones filled)
};

// Splits a Lucide icon into its outer shape and the marks drawn on it.
std::optional<FilledParts> filledParts(const QByteArray& source)
{
    // Matches only self-closing elements (ending in "/>"). Elements written with a separate
    // closing tag or with children are not picked up as shapes.
    static const QRegularExpression shape(
        QStringLiteral(R"(<(circle|ellipse|rect|polygon|path|line|polyline)\b[^>]*/>)"));
    const QString text = QString::fromUtf8(source);
    const qsizetype open = text.indexOf(QStringLiteral("<svg"));
    // openEnd is the '>' that closes the <svg ...> tag. Without an <svg or without that '>', there
    // is no head to copy and the icon cannot be split.
    const qsizetype openEnd = open < 0 ? -1 : text.indexOf(QLatin1Char('>'), open);
    if (openEnd < 0)
        return std::nullopt;
    const QString head = text.left(openEnd + 1);
    QStringList shapes;
    QStringList kinds;
    // Searching starts at openEnd, so attributes inside the svg head are never taken for shapes.
    for (auto it = shape.globalMatch(text, openEnd); it.hasNext();) {
        const auto match = it.next();
        shapes.append(match.captured(0));
        kinds.append(match.captured(1));
    }
    // A single shape leaves nothing to cut out, so nullopt makes pixmap fall back to the plain
    // outline drawing.
    if (shapes.size() < 2)
        return std::nullopt;
    // The fill attribute goes right after "<" and the tag name. For kind "circle" the insert
    // position is 7, turning "<circle cx=..." into "<circle fill="..." cx=...".
    const auto withFill = [](QString element, const QString& kind, const QString& fill) {
        return element.insert(kind.size() + 1, QStringLiteral(" fill=\"%1\"").arg(fill));
    };
    const QString tail = QStringLiteral("\n</svg>\n");
    FilledParts parts;
    // The body keeps the original head with its stroke attributes, so the outline is drawn in the
    // tint and the inside is filled with it too once currentColor is replaced.
    parts.body = (head + withFill(shapes[0], kinds[0], QStringLiteral("currentColor")) + tail).toUtf8();
    QString marks;
    for (qsizetype i = 1; i < shapes.size(); ++i) {
        // Only circle, ellipse, rect and polygon get filled. Path, line and polyline marks keep
        // just their stroke, so any path is cut out as a line even if it is closed.
        const bool closed = kinds[i] == u"circle" || kinds[i] == u"ellipse" || kinds[i] == u"rect" || kinds[i] == u"polygon";
        marks += closed ? withFill(shapes[i], kinds[i], QStringLiteral("#000000")) : shapes[i];
    }
    // The head's currentColor turns black so every mark is opaque. The cut-out only erases, and
    // what counts there is its coverage, not its colour.
    parts.cutOut = (QString(head).replace(QStringLiteral("currentColor"), QStringLiteral("#000000")) + marks + tail).toUtf8();
    return parts;
}

} // namespace

namespace IconRegistry {

std::optional<QString> lucideName(const QString& symbol)
{
    const auto found = table().find(symbol);
    if (found == table().end())
        return std::nullopt;
    return found->second.lucideName;
}

QStringList symbols()
{
    // Walks the std::map in key order, which is why the returned list is sorted.
    QStringList names;
    for (const auto& entry : table())
        names.append(entry.first);
    return names;
}

QString resourcePath(const QString& lucideName)
{
    // For example, "paperclip" gives ":/icons/paperclip.svg".
    return QStringLiteral(":/icons/") + lucideName + QStringLiteral(".svg");
}

QPixmap pixmap(const QString& symbol, const QColor& tint, int size, qreal devicePixelRatio)
{
    const auto found = table().find(symbol);
    // An unknown symbol, or a size of zero or below, gives a null pixmap and nothing is cached.
    if (found == table().end() || size <= 0)
        return {};
    // Every card and row asks for the same few icons: render each tint and size once.
    const QString key = QStringLiteral("quelt-icon:%1:%2:%3:%4")
                            .arg(symbol, tint.name(QColor::HexArgb))
                            .arg(size)
                            .arg(devicePixelRatio);
    // The key holds the tint with its alpha (HexArgb) and the ratio. The same colour at two
    // opacities, or one size at ratios 1 and 2, are separate entries, since they differ in pixels.
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    const QByteArray source = svgSource(found->second.lucideName);
    // HexRgb drops the alpha, so the SVG is drawn opaque; the tint's alpha is applied afterwards
    // by redrawing at reduced opacity.
    const QByteArray colour = tint.name(QColor::HexRgb).toLatin1();

    // Physical side in device pixels, for example size 16 at ratio 1.5 gives 24.
    const int side = qRound(size * devicePixelRatio);
    QPixmap image(side, side);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(0, 0, side, side);
    bool drawn = false;
    // A filled symbol whose source does not split, or whose parts do not parse, leaves drawn false
    // and goes to the outline path below.
    if (found->second.filled) {
        if (const auto parts = filledParts(source)) {
            QSvgRenderer body(QByteArray(parts->body).replace("currentColor", colour));
            QSvgRenderer cut(parts->cutOut);
            if (body.isValid() && cut.isValid()) {
                body.render(&painter, bounds);
                // DestinationOut clears the body wherever the cut-out paints, in proportion to its
                // coverage. The marks therefore become transparent holes rather than a second
                // colour.
                painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
                cut.render(&painter, bounds);
                drawn = true;
            }
        }
    }
    if (!drawn) {
        // Lucide draws with the current colour; the tint takes its place.
        QSvgRenderer renderer(QByteArray(source).replace("currentColor", colour));
        // An empty or unparsable source returns a null pixmap before caching, so each later call
        // tries again.
        if (!renderer.isValid())
            return {};
        renderer.render(&painter, bounds);
    }
    painter.end();
    // The alpha is applied to the whole finished image, so overlapping strokes do not darken. A
    // tint with alpha 128 redraws the image at about 0.5 opacity.
    if (tint.alpha() < 255) {
        QPixmap faded(side, side);
        faded.fill(Qt::transparent);
        QPainter fader(&faded);
        fader.setOpacity(tint.alphaF());
        fader.drawPixmap(0, 0, image);
        fader.end();
        image = faded;
    }
    // With the ratio set, the pixmap's logical size equals size, even though it holds side × side
    // pixels.
    image.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, image);
    return image;
}

QIcon icon(const QString& symbol, const QColor& tint, int size)
{
    QIcon result;
    // Builds 1x and 2x variants so QIcon can pick one per screen. An unknown symbol adds nothing
    // and leaves an empty icon.
    for (const qreal ratio : {1.0, 2.0}) {
        const QPixmap image = pixmap(symbol, tint, size, ratio);
        if (!image.isNull())
            result.addPixmap(image);
    }
    return result;
}

void apply(QAbstractButton* button, const QString& symbol, const QColor& tint, int size)
{
    // The property is set before drawing, so it holds the name even when the symbol is unknown and
    // the icon comes out empty.
    button->setProperty(symbolProperty, symbol);
    button->setIcon(icon(symbol, tint, size));
    button->setIconSize(QSize(size, size));
}

void apply(QAction* action, const QString& symbol, const QColor& tint, int size)
{
    action->setProperty(symbolProperty, symbol);
    // Unlike the button overload, this sets no icon size; the icon still carries 16-style logical
    // pixmaps at both ratios as built by icon().
    action->setIcon(icon(symbol, tint, size));
}

void apply(QLabel* label, const QString& symbol, const QColor& tint, int size)
{
    label->setProperty(symbolProperty, symbol);
    // Renders straight at the label's own ratio instead of going through icon(), so a ratio such
    // as 1.5 gets a pixmap of exactly that density.
    label->setPixmap(pixmap(symbol, tint, size, label->devicePixelRatioF()));
}

} // namespace IconRegistry
