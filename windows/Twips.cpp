#include "windows/Twips.h"

#include <cmath>

namespace tarn::twips {

int toPixels(double twips, int dpi)
{
    return int(std::lround(twips * dpi / PerInch));
}

int toPixelsAtLeast(double twips, int dpi)
{
    // A tiny allowance keeps an exact product (9600 twips at 96 DPI) from
    // being pushed to the next pixel by floating-point noise.
    return int(std::ceil(twips * dpi / PerInch - 1e-9));
}

double fromPixels(int pixels, int dpi)
{
    return pixels * PerInch / dpi;
}

QString text(double twips)
{
    return QString::number(std::lround(twips));
}

} // namespace tarn::twips
