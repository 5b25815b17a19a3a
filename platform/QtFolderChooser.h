#pragma once
#include "platform/FolderDialogs.h"

#include <QPointer>

class QWidget;

namespace tarn {

// Folder chooser on QFileDialog (Qt's own dialog, so that it behaves the
// same on every desktop): folders only, the start places in the side bar,
// and a line in which a path can be typed.
class QtFolderChooser final : public FolderChooser {
public:
    void setParent(QWidget* parent) { m_parent = parent; }
    std::optional<QString> chooseFolder(const QString& title, const QStringList& startPlaces) override;

private:
    QPointer<QWidget> m_parent;
};

} // namespace tarn
