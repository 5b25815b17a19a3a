/*
 * A colour is made readable by trial: readableOn steps from the given colour towards black or
 * white and measures every shade with worstContrast, which rests on contrast and luminance. The
 * functions keep no state between calls. Alpha is never read, and a mixed colour comes out opaque.
 */
#include "windows/ReadableColour.h"

#include <algorithm>
#include <cmath>

namespace tarn::colour {

namespace {

double linear(double channel)
{
    // Undoes the sRGB curve, because the luminance weights hold only for linear light.
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double worstContrast(const QColor& c, std::initializer_list<QColor> backgrounds)
{
    // 21 is the highest ratio there is, (1 + 0.05) / 0.05, so an empty list counts as full
    // contrast.
    double worst = 21;
    for (const QColor& b : backgrounds)
        worst = std::min(worst, contrast(c, b));
    return worst;
}

QColor mix(const QColor& c, const QColor& towards, double amount)
{
    const auto channel = [amount](int from, int to) { return int(std::lround(from + (to - from) * amount)); };
    return QColor(channel(c.red(), towards.red()), channel(c.green(), towards.green()), channel(c.blue(), towards.blue()));
}

} // namespace

double luminance(const QColor& c)
{
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor& c, std::initializer_list<QColor> backgrounds, double ratio)
{
    if (worstContrast(c, backgrounds) >= ratio)
        return c;
    double light = 0;
    for (const QColor& b : backgrounds)
        light += luminance(b);
    // Black and white contrast equally with a luminance of about 0.18: 0.23 / 0.05 and 1.05 / 0.23
    // are both near 4.6.
    const QColor end = light / double(backgrounds.size()) > 0.18 ? QColor(Qt::black) : QColor(Qt::white);
    // The smallest step towards the end that is enough.
    for (int step = 1; step <= 100; ++step) {
        const QColor shade = mix(c, end, step / 100.0);
        if (worstContrast(shade, backgrounds) >= ratio)
            return shade;
    }
    // Reached when even the end colour misses the ratio, as black does on a list holding both
    // black and white.
    return end;
}

QColor tint(const QColor& c, double strength)
{
    return mix(QColor(Qt::white), c, std::clamp(strength, 0.0, 1.0));
}

} // namespace tarn::colour
