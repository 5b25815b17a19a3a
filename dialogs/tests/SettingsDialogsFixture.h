#pragma once
// The settings dialogs over a running main window: the shell fixture (a
// program folder with Customer.ini, the settings file, the platform's
// recording fakes) and a dialog opened the way the menu opens it.
#include "shell/tests/ShellFixture.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace tarn::testing {

template <typename Dialog>
class SettingsDialogsFixture : public ShellFixture {
protected:
    ~SettingsDialogsFixture() override { dialog.reset(); }

    // Ends the dialog and the main window; the next open() starts afresh.
    void restart()
    {
        dialog.reset();
        form.reset();
    }

    Dialog& open()
    {
        if (!form)
            start();
        dialog = std::make_unique<Dialog>(*form);
        dialog->show();
        return *dialog;
    }

    template <typename T>
    T* control(const char* name) const
    {
        T* found = dialog->template findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void click(const char* button) const { control<QPushButton>(button)->click(); }

    // The texts of the boxes shown since the last call.
    QStringList boxes()
    {
        const QStringList texts = prompt.texts();
        prompt.clear();
        return texts;
    }

    static QByteArray readFile(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }

    std::unique_ptr<Dialog> dialog;
};

} // namespace tarn::testing
