/*
 * Saves a widget's rendering as <screenshots folder>/<name>.png, showing a hidden window first so
 * that it gets laid out.
 */
#include "WidgetScreenshot.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

QString saveScreenshot(QWidget* widget, const QString& name)
{
    if (!widget)
        return {};
    if (widget->isWindow() && !widget->isVisible())
        widget->show();
    // Layouts and style polish settle on the event loop.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    const QString folder = QStringLiteral(QUELT_SCREENSHOTS_DIR);
    if (!QDir().mkpath(folder))
        return {};
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    // A failed save returns an empty path, just as a null widget or a folder that could not be
    // made does.
    return widget->grab().save(path, "PNG") ? path : QString();
}
