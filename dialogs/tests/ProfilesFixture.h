#pragma once
// The profile dialog over a running main window: real station folders, the
// settings file, and the fakes of the shell tests plus a folder chooser
// whose answers the tests script.
#include "dialogs/frmManageProfiles.h"
#include "shell/tests/ShellFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <ostream>

// Readable failure output for texts.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace tarn::testing {

class ProfilesFixture : public ShellFixture {
protected:
    ~ProfilesFixture() override { dialog.reset(); }

    // Starts the main window and opens the dialog over it.
    frmManageProfiles& open()
    {
        if (!form)
            start();
        dialog = std::make_unique<frmManageProfiles>(*form);
        dialog->show();
        return *dialog;
    }

    template <typename T>
    T* control(const char* name) const
    {
        T* found = dialog->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QLineEdit* text1() const { return control<QLineEdit>("Text1"); }
    QLabel* text2() const { return control<QLabel>("Text2"); }
    QLabel* text3() const { return control<QLabel>("Text3"); }
    QComboBox* toDelete() const { return control<QComboBox>("toDelete"); }
    QTreeWidget* tree() const { return control<QTreeWidget>("TreeView1"); }
    void click(const char* button) const { control<QPushButton>(button)->click(); }

    // GET PATH with the folder chooser answering `path`.
    void getPath(const QString& path)
    {
        folders.answers.push_back(path);
        click("findRemote");
    }
    // Types a name, picks a folder and presses ADD PROFILE.
    void add(const QString& name, const QString& path)
    {
        text1()->setText(name);
        getPath(path);
        prompt.clear();
        click("addProfile");
        settle(); // the stations' workers have opened the databases
    }
    // Chooses a profile in the drop-down and presses DELETE, answering the
    // VERIFY box with `answer`.
    void remove(int index, MsgResult answer = MsgResult::Ok)
    {
        toDelete()->setCurrentIndex(index);
        prompt.clear();
        prompt.answers.push_back(answer);
        click("Delete");
        settle();
    }

    QStringList profileNames() const
    {
        QStringList names;
        if (const auto listed = settings->list("Profiles"))
            for (const auto& entry : *listed)
                names << entry.first;
        return names;
    }
    QList<bool> buttonsVisible() const
    {
        QList<bool> shown;
        for (int b = 6; b <= 11; ++b)
            shown << form->toolbarButton(b)->isVisible();
        return shown;
    }
    QStringList entryCaptions() const
    {
        QStringList captions;
        for (int k = 1; k <= form->connectionEntryCount(); ++k)
            captions << form->connectionEntry(k)->text();
        return captions;
    }

    std::unique_ptr<frmManageProfiles> dialog;
};

} // namespace tarn::testing
