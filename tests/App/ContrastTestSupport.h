#pragma once

// Contrast as a person sees it: pixels of the rendered window, not the style sheets that should
// produce them. Used by the sign-in and settings tests over every theme.

#include "Theme/ThemeContrast.h"

#include <QImage>
#include <QWidget>

#include <algorithm>

namespace contrasttest {

// `widget` as shown inside `host`: cut from a grab of `host`, so what lies behind it is the real
// panel or background.
inline QImage shown(QWidget* host, QWidget* widget)
{
    return host->grab(QRect(widget->mapTo(host, QPoint(0, 0)), widget->size())).toImage();
}

// The highest contrast any pixel of `area` reaches against `background`.
inline double best(const QImage& image, const QColor& background, QRect area = {})
{
    if (area.isNull())
        area = image.rect();
    area &= image.rect();
    double result = 1.0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            result = std::max(result, ThemeContrast::ratio(image.pixelColor(x, y), background));
    return result;
}

// The left edge of a control, a few pixels wide and half its height: its outline, not its text.
inline QRect leftEdge(const QImage& image)
{
    return QRect(0, image.height() / 4, 3, image.height() / 2);
}

// Inside a filled control, clear of its outline and rounded corners: where its text is.
inline QRect inside(const QImage& image)
{
    return image.rect().adjusted(4, 4, -4, -4);
}

} // namespace contrasttest
