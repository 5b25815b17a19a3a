#pragma once
#include <QWidget>

namespace tarn::update {

// Puts `window`'s centre on the centre of `mainWindow` (when there is one).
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

} // namespace tarn::update
