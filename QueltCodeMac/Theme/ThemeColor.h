#pragma once

#include <QColor>

// An sRGB colour of a palette: byte components and an opacity multiplier (1 for opaque colours), kept
// exactly as the palette states them so that two palettes compare exactly.
struct ThemeColor {
    int red = 0;
    int green = 0;
    int blue = 0;
    double opacity = 1.0;

    bool operator==(const ThemeColor&) const = default;

    QColor qColor() const
    {
        QColor color(red, green, blue);
        color.setAlphaF(static_cast<float>(opacity));
        return color;
    }
    // The same colour at another opacity (views tint an accent at 18 %, a background at 35 %, ...).
    ThemeColor withOpacity(double value) const { return ThemeColor{red, green, blue, value}; }
};
