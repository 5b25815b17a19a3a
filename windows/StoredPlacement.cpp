/*
 * Stored twips are checked against limits derived from pixels at the window's DPI, then turned
 * back into pixels when applied. Both steps should see the same window, since its DPI sets the
 * scale. A null window is read at 96 DPI.
 */
#include "windows/StoredPlacement.h"
#include "platform/StoredValues.h"
#include "windows/Twips.h"

#include <cmath>

namespace tarn {

StoredPlacement readPlacement(StoredValues& values, const QWidget* window, const char* const (&keys)[4],
                              const double (&defaults)[4])
{
    const QString s = QStringLiteral("Settings");
    // Whole twips inside the reachable pixels at the window's DPI.
    const auto highest = [](int dpi) { return std::floor(twips::fromPixels(MostPixels, dpi)); };
    // Rounding inwards keeps the limits within the pixel range. At 96 DPI a pixel is 15 twips, so
    // positions run from -491520 to 491505.
    const auto lowest = [](int dpi) { return std::ceil(twips::fromPixels(-MostPixels - 1, dpi)); };
    const int dx = twips::dpiX(window), dy = twips::dpiY(window);
    StoredPlacement p;
    p.left = values.number(s, QString::fromLatin1(keys[0]), defaults[0], lowest(dx), highest(dx));
    p.top = values.number(s, QString::fromLatin1(keys[1]), defaults[1], lowest(dy), highest(dy));
    p.width = values.number(s, QString::fromLatin1(keys[2]), defaults[2], 0, highest(dx));
    p.height = values.number(s, QString::fromLatin1(keys[3]), defaults[3], 0, highest(dy));
    return p;
}

void applyPlacement(QWidget& window, const StoredPlacement& p)
{
    // Qt's move places the window frame, while resize sets the area inside it.
    window.move(twips::xToPixels(p.left, &window), twips::yToPixels(p.top, &window));
    window.resize(twips::xToPixels(p.width, &window), twips::yToPixels(p.height, &window));
}

} // namespace tarn
