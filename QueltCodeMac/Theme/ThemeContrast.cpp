/*
 * Measures and adjusts contrast between theme colours. luminance turns a colour into relative
 * luminance through channel, and ratio compares two luminances after flattening a translucent
 * foreground over its background with over. legibleOn and controlOutline walk from a preferred
 * colour toward a stronger one in 40 byte-rounded steps through firstToward and between, and stop
 * at the first colour that clears the minimum. textOn instead tries a short fixed list of
 * candidates and falls back to black or white.
 */
#include "ThemeContrast.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace ThemeContrast {

namespace {

// Linearizes one channel given in 0..1: a straight division below the 0.04045 knee, the power
// curve above it.
double channel(double value)
{
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& color)
{
    // Weights the linear channels by how bright each looks, so white gives 1 and black 0. Alpha is
    // ignored, so callers flatten first.
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

QColor over(const QColor& foreground, const QColor& background)
{
    // The result is opaque and the background's own alpha plays no part, so the background is
    // taken as opaque.
    const double alpha = foreground.alphaF();
    const auto mix = [alpha](double top, double bottom) { return top * alpha + bottom * (1.0 - alpha); };
    return QColor::fromRgbF(float(mix(foreground.redF(), background.redF())),
                            float(mix(foreground.greenF(), background.greenF())),
                            float(mix(foreground.blueF(), background.blueF())));
}

// The step from `from` toward `to`, in whole bytes, so the colour drawn is the colour measured.
QColor between(const QColor& from, const QColor& to, double share)
{
    // Rounds each channel to a byte: from 0 to 255 at share 0.5 gives lround(127.5) = 128.
    const auto mix = [share](int a, int b) { return int(std::lround(a + (b - a) * share)); };
    return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()), mix(from.blue(), to.blue()));
}

// The first colour on the way from `from` to `to`, in whole bytes, that `enough` accepts; `to` when none.
template <class Enough>
QColor firstToward(const QColor& from, const QColor& to, Enough enough)
{
    constexpr int steps = 40;
    // Step 0 is `from` itself, so a colour that already passes comes back unchanged; step 40 is
    // exactly `to`.
    for (int step = 0; step <= steps; ++step)
        if (const QColor candidate = between(from, to, double(step) / steps); enough(candidate))
            return candidate;
    return to;
}

} // namespace

QColor flattened(const QColor& top, const QColor& bottom)
{
    // An opaque top is returned as it is, with no blending.
    return top.alpha() < 255 ? over(top, bottom) : top;
}

QColor legibleOn(const QColor& preferred, const QColor& strongest, const QColor& surface, double minimum)
{
    return firstToward(preferred, strongest, [&](const QColor& candidate) { return ratio(candidate, surface) >= minimum; });
}

double ratio(const QColor& foreground, const QColor& background)
{
    const double a = luminance(flattened(foreground, background));
    const double b = luminance(background);
    // Argument order does not matter. White on black gives (1 + 0.05) / (0 + 0.05) = 21, and two
    // equal colours give 1.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor textOn(const AppTheme& theme, const QColor& fill)
{
    const QColor white(Qt::white);
    const QColor black(Qt::black);
    // White is tried first, then the theme background; black is reached only through the fallback
    // below.
    for (const QColor& candidate : {white, theme.background.qColor()})
        if (ratio(candidate, fill) >= textMinimum)
            return candidate;
    return ratio(white, fill) >= ratio(black, fill) ? white : black;
}

QColor controlOutline(const AppTheme& theme)
{
    const QColor surfaces[] = {theme.background.qColor(), theme.backgroundPanel.qColor(),
                               theme.backgroundElement.qColor()};
    // A candidate counts only when it reaches controlMinimum on all three surfaces at once.
    return firstToward(theme.border.qColor(), theme.text.qColor(), [&](const QColor& candidate) {
        return std::all_of(std::begin(surfaces), std::end(surfaces),
                           [&](const QColor& surface) { return ratio(candidate, surface) >= controlMinimum; });
    });
}

} // namespace ThemeContrast
