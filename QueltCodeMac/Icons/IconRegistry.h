#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <optional>

class QAbstractButton;
class QAction;
class QLabel;

// The one source of icons. Views name icons by system symbol ("paperclip", "arrow.up.circle.fill");
// each maps to an icon of the open Lucide set, compiled in under :/icons/, drawn in the theme colour
// the view gives. Every widget that shows an icon carries its symbol name in the property `symbol`,
// so a test can tell which icon shows. Main-thread only (it caches the icon sources).
namespace IconRegistry {

inline constexpr const char* symbolProperty = "symbol";

// The Lucide icon for a symbol; none for a symbol no view uses.
std::optional<QString> lucideName(const QString& symbol);
// Every symbol the registry knows, sorted.
QStringList symbols();
// The compiled-in file of a Lucide icon.
QString resourcePath(const QString& lucideName);

// The symbol drawn in `tint` (its alpha included) in a square of `size` logical pixels; a null
// pixmap for an unknown symbol.
QPixmap pixmap(const QString& symbol, const QColor& tint, int size, qreal devicePixelRatio = 1.0);
QIcon icon(const QString& symbol, const QColor& tint, int size);

// Shows the symbol on the widget and records it in the `symbol` property (also for an unknown
// symbol, which shows nothing).
void apply(QAbstractButton* button, const QString& symbol, const QColor& tint, int size);
void apply(QAction* action, const QString& symbol, const QColor& tint, int size);
void apply(QLabel* label, const QString& symbol, const QColor& tint, int size);

} // namespace IconRegistry
