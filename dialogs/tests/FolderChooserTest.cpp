// The folder chooser behind GET PATH, driven as a user would: it opens at
// the first network share, offers every share in its side bar, and gives
// the folder whose path was typed; Cancel gives nothing.
#include "platform/QtFolderChooser.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>

using namespace tarn;

namespace {

// Runs `inside` on the chooser's dialog once it is up.
std::optional<QString> choose(const QStringList& places, const std::function<void(QFileDialog&)>& inside)
{
    QtFolderChooser chooser;
    bool reached = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        reached = dialog != nullptr;
        if (dialog)
            inside(*dialog);
        else if (QWidget* other = QApplication::activeModalWidget())
            other->close();
    });
    const auto result = chooser.chooseFolder(QStringLiteral("Select Network location of Tarnwick Main"), places);
    EXPECT_TRUE(reached);
    return result;
}

} // namespace

TEST(QtFolderChooserTest, OpensAtTheFirstShareAndGivesTheTypedFolder)
{
    QTemporaryDir mill, nas;
    const QString station = mill.filePath("Tarnwick Main");
    ASSERT_TRUE(QDir().mkpath(station));
    QString title;
    QString start;
    QList<QUrl> sidebar;
    bool foldersOnly = false;
    const auto chosen = choose({mill.path(), nas.path()}, [&](QFileDialog& dialog) {
        title = dialog.windowTitle();
        start = dialog.directory().absolutePath();
        sidebar = dialog.sidebarUrls();
        foldersOnly = dialog.fileMode() == QFileDialog::Directory && dialog.testOption(QFileDialog::ShowDirsOnly);
        auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(edit, nullptr);
        edit->setText(station);
        QMetaObject::invokeMethod(&dialog, "accept");
    });
    EXPECT_EQ(title.toStdString(), "Select Network location of Tarnwick Main");
    EXPECT_EQ(start, QDir(mill.path()).absolutePath());
    ASSERT_GE(sidebar.size(), 2);
    EXPECT_EQ(sidebar[0], QUrl::fromLocalFile(mill.path()));
    EXPECT_EQ(sidebar[1], QUrl::fromLocalFile(nas.path()));
    EXPECT_TRUE(foldersOnly);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, station);
}

TEST(QtFolderChooserTest, CancelGivesNothing)
{
    const auto chosen = choose({}, [](QFileDialog& dialog) { dialog.reject(); });
    EXPECT_FALSE(chosen.has_value());
}
