#pragma once
// A dialog's push button: named for lookups, and never pressed by Enter
// unless the dialog makes it its default button.
#include <QPushButton>

namespace tarn {

inline QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption,
                               const QString& toolTip = QString())
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    if (!toolTip.isEmpty())
        button->setToolTip(toolTip);
    return button;
}

} // namespace tarn
