#pragma once
// A window's stored position and size: four keys of "Settings" in twips.
// A value that is no number, or that would put the window where no screen
// coordinate reaches, gives its default and is named in the reader's
// problems; the window opens all the same.
#include <QString>
#include <QWidget>

namespace tarn {

class StoredValues;

struct StoredPlacement {
    double left = 0, top = 0, width = 0, height = 0;
};

// Window coordinates that every screen system can take (X11's are 16-bit):
// a position from -32768 to 32767 pixels, a size up to 32767 pixels.
constexpr int MostPixels = 32767;

// Reads Left, Top, Width, Height under the four `keys` of "Settings", each
// checked against the coordinates `window` can take at its DPI.
StoredPlacement readPlacement(StoredValues& values, const QWidget* window, const char* const (&keys)[4],
                              const double (&defaults)[4]);
// Moves and sizes `window` (pixels from twips).
void applyPlacement(QWidget& window, const StoredPlacement& placement);

} // namespace tarn
