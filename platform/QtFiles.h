#pragma once
// The desktop's save-file dialog and its programs for documents.
#include "platform/DocumentOpener.h"
#include "platform/SaveFileDialog.h"

class QWidget;

namespace tarn {

class QtSaveFileDialog final : public SaveFileDialog {
public:
    explicit QtSaveFileDialog(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget* parent) { m_parent = parent; }
    std::optional<QString> saveFile(const SaveFileRequest& request) override;

private:
    QWidget* m_parent;
};

// The desktop's choice of program per MIME type (xdg-mime), and the file
// handed over through QDesktopServices.
class QtDocumentOpener final : public DocumentOpener {
public:
    bool hasProgramFor(const QString& mimeType) const override;
    bool open(const QString& path) override;
};

} // namespace tarn
