#pragma once
// Window positions and sizes are kept in twips (1/1440 inch); the screen
// works in pixels. One conversion for the whole program, on the logical DPI
// of the widget concerned.
#include <QWidget>

namespace tarn::twips {

constexpr double PerInch = 1440.0;

inline int dpiX(const QWidget* w) { return w ? w->logicalDpiX() : 96; }
inline int dpiY(const QWidget* w) { return w ? w->logicalDpiY() : 96; }

// Pixels of a twip length, rounded to the nearest pixel.
int toPixels(double twips, int dpi);
// The fewest pixels that cover a twip length (for lower limits).
int toPixelsAtLeast(double twips, int dpi);
// Twips of a pixel length.
double fromPixels(int pixels, int dpi);
// Twips of one pixel.
inline double perPixel(int dpi) { return PerInch / dpi; }

inline int xToPixels(double twips, const QWidget* w) { return toPixels(twips, dpiX(w)); }
inline int yToPixels(double twips, const QWidget* w) { return toPixels(twips, dpiY(w)); }
inline double xFromPixels(int pixels, const QWidget* w) { return fromPixels(pixels, dpiX(w)); }
inline double yFromPixels(int pixels, const QWidget* w) { return fromPixels(pixels, dpiY(w)); }

// A stored twip value as the text of a whole number.
QString text(double twips);

} // namespace tarn::twips
