#pragma once
// Text colours an operator can read: the contrast of two colours as the
// accessibility guidelines measure it, and the shade of a colour that keeps
// its hue and reaches a contrast with every background it is drawn on.
#include <QColor>

#include <initializer_list>

namespace tarn::colour {

// The enough contrast for normal text.
constexpr double ReadableContrast = 4.5;

// Relative luminance, 0 (black) to 1 (white).
double luminance(const QColor& c);
// Contrast ratio of two colours, 1 to 21.
double contrast(const QColor& a, const QColor& b);

// `c` itself when it reaches `ratio` against each background; otherwise the
// nearest shade of it that does: darker on light backgrounds, lighter on
// dark ones (black or white at the end).
QColor readableOn(const QColor& c, std::initializer_list<QColor> backgrounds, double ratio = ReadableContrast);

// A light tint of `c` (a selection that leaves the text colour readable).
QColor tint(const QColor& c, double strength);

} // namespace tarn::colour
