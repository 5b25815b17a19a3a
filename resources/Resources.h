#pragma once
// The pictures compiled into the program.
#include <QString>

namespace tarn::resources {

// Resource path of picture `index` (1..15) of the main image list.
QString picturePath(int index);
// Resource path of the splash picture.
QString splashPath();
// Resource path of the program's icon (the menu entry's picture), which
// every window of the program carries.
QString programIconPath();

} // namespace tarn::resources
