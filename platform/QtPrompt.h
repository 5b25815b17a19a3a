#pragma once
#include "platform/Prompt.h"

#include <QPointer>

class QWidget;

namespace tarn {

// Message boxes on QMessageBox, owned by `parent` (the main window once it exists).
class QtPrompt final : public Prompt {
public:
    void setParent(QWidget* parent) { m_parent = parent; }
    MsgResult message(const QString& text, MsgIcon icon, MsgButtons buttons, const QString& title) override;
    void notify(const QString& text, MsgIcon icon, const QString& title) override;

private:
    QPointer<QWidget> m_parent;
};

} // namespace tarn
