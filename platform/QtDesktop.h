#pragma once
// The clipboard and program start-up of the desktop.
#include "platform/Clipboard.h"
#include "platform/Launcher.h"

namespace tarn {

class QtClipboard final : public Clipboard {
public:
    void clear() override;
    void setText(const QString& text) override;
    QString text() const override;
};

class QtLauncher final : public Launcher {
public:
    QString findProgram(const QString& name) const override;
    bool start(const QString& program, const QStringList& arguments) override;
};

} // namespace tarn
