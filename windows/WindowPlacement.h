#pragma once
// Where a window of the program first appears.
#include <QWidget>

namespace tarn {

// Puts `window`'s centre on the centre of `mainWindow` (when there is one),
// at the size its layout asks for.
inline void centreOn(QWidget& window, const QWidget* mainWindow)
{
    if (!mainWindow)
        return;
    window.ensurePolished();
    window.adjustSize();
    const QRect frame = mainWindow->frameGeometry();
    window.move(frame.x() + frame.width() / 2 - window.frameGeometry().width() / 2,
                frame.y() + frame.height() / 2 - window.frameGeometry().height() / 2);
}

} // namespace tarn
