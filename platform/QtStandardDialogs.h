#pragma once
// The open-file and font dialogs on Qt's own dialogs (the same on every
// desktop).
#include "platform/FileDialogs.h"

#include <QPointer>

class QWidget;

namespace tarn {

class QtFileDialogs final : public FileDialogs {
public:
    void setParent(QWidget* parent) { m_parent = parent; }
    std::optional<QString> openFile(const OpenFileRequest& request) override;

private:
    QPointer<QWidget> m_parent;
};

// A small font dialog: family (fixed-pitch families only when asked), size
// within the limits in half points, bold and italic, a sample, and OK,
// Cancel and Apply.
class QtFontDialog final : public FontDialog {
public:
    void setParent(QWidget* parent) { m_parent = parent; }
    std::optional<FontChoice> chooseFont(const QString& title, const FontChoice& start, const FontLimits& limits,
                                         const Apply& apply) override;

private:
    QPointer<QWidget> m_parent;
};

} // namespace tarn
