#pragma once
// Linkmender's message boxes: a plain OK box titled "Linkmender". The window
// shows every box through this interface so that tests read each text.
#include <QString>

class QWidget;

namespace linkmender {

enum class NoticeIcon { None,
                        Exclamation };

class Notice {
public:
    virtual ~Notice() = default;
    virtual void show(const QString& text, NoticeIcon icon = NoticeIcon::None) = 0;
};

// The real boxes, over `parent`.
class QtNotice final : public Notice {
public:
    explicit QtNotice(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget* parent) { m_parent = parent; }
    void show(const QString& text, NoticeIcon icon) override;

private:
    QWidget* m_parent;
};

} // namespace linkmender
