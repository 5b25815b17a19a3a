#pragma once
// F1 in a window shows that window's help topic.
#include <QKeySequence>
#include <QShortcut>
#include <QWidget>
#include <functional>

namespace tarn {

// Adds F1 to `window` (and its children): it runs `help`.
inline void addHelpKey(QWidget* window, std::function<void()> help)
{
    auto* key = new QShortcut(QKeySequence(Qt::Key_F1), window);
    key->setObjectName(QStringLiteral("HelpKey"));
    key->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(key, &QShortcut::activated, window, std::move(help));
}

} // namespace tarn
