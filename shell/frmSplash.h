#pragma once
// The splash window shown while the main window starts.
#include <QWidget>

namespace tarn {

class frmSplash : public QWidget {
    Q_OBJECT
public:
    explicit frmSplash(QWidget* parent = nullptr);
};

} // namespace tarn
