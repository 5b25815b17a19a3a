// Linkmender against the main program's settings store: what the store
// writes, Linkmender lists; what Linkmender deletes, the store no longer has.
#include "Notice.h"
#include "ProfileFile.h"
#include "frmLinkmender.h"
#include "platform/SettingsStore.h"

#include <QFile>
#include <QLabel>
#include <QLockFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

using linkmender::ProfileFile;

namespace {

// Takes the place of the message boxes and keeps each text and icon in the order shown. A real box
// would wait in exec() for a click and hold up the test.
class RecordingNotice final : public linkmender::Notice {
public:
    void show(const QString& text, linkmender::NoticeIcon icon) override
    {
        texts << text;
        icons << icon;
    }
    QStringList texts;
    QList<linkmender::NoticeIcon> icons;
};

// Each test gets its own temporary folder and notice list, so no test sees another's settings or
// touches those of the user. As members of the fixture, both outlive the windows that the tests
// create locally.
class Linkmender : public ::testing::Test {
protected:
    QString settingsFile() const { return dir.path() + QStringLiteral("/Tarnwick Remote/settings.ini"); }
    void writeFile(const QByteArray& content)
    {
        // The folder must exist first, since QFile creates only the file. Opening with WriteOnly
        // then empties the file, so each call replaces the former content.
        QDir().mkpath(dir.path() + QStringLiteral("/Tarnwick Remote"));
        QFile f(settingsFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // A store as the main program fills it: three profiles and other settings.
    void storeThreeProfiles(tarn::SettingsStore& store)
    {
        // The names and folders are chosen to strain the file format: spaces at both ends, a
        // backslash, an equals sign, a semicolon, and a name in brackets that could pass for a
        // section header.
        store.write(QStringLiteral("Settings"), QStringLiteral("MainLeft"), QStringLiteral("2000"));
        store.write(QStringLiteral("CurrentConnection"), QStringLiteral("CurrentIndex"), QStringLiteral("2"));
        store.write(QStringLiteral("Profiles"), QStringLiteral("North Mill"), QStringLiteral("/mnt/north/station"));
        store.write(QStringLiteral("Profiles"), QStringLiteral("Dryer 2"), QStringLiteral(" /srv/dryer\\2 = x "));
        store.write(QStringLiteral("Profiles"), QStringLiteral("[Sawmill]"), QStringLiteral("/mnt/saw;mill"));
        store.writeBool(QStringLiteral("LivePrint"), QStringLiteral("Enabled"), true);
        store.writeBool(QStringLiteral("Sounds"), QStringLiteral("Enabled"), true);
    }

    QTemporaryDir dir;
    RecordingNotice notice;
};

QStringList topLevelTexts(const QTreeWidget& tree)
{
    QStringList t;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        t << tree.topLevelItem(i)->text(0);
    return t;
}

} // namespace

// Follows the whole path: the store writes, the window lists, the button deletes, and the store
// then starts afresh.
TEST_F(Linkmender, ListsTheMainProgramsProfilesAndDeleteLeavesAFirstStart)
{
    tarn::SettingsStore store(settingsFile());
    storeThreeProfiles(store);

    ProfileFile file(settingsFile());
    linkmender::frmLinkmender window(file, notice);
    auto* tree = window.findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(topLevelTexts(*tree), (QStringList{QStringLiteral("North Mill"), QStringLiteral("Dryer 2"), QStringLiteral("[Sawmill]")}));
    // In the order of the writes above, as the window lists profiles in stored order and not
    // sorted.
    const QStringList folders{QStringLiteral("/mnt/north/station"), QStringLiteral(" /srv/dryer\\2 = x "), QStringLiteral("/mnt/saw;mill")};
    for (int i = 0; i < 3; ++i) {
        QTreeWidgetItem* name = tree->topLevelItem(i);
        EXPECT_EQ(name->data(0, Qt::UserRole).toString(), QStringLiteral("%1A").arg(i));
        EXPECT_TRUE(name->isExpanded());
        ASSERT_EQ(name->childCount(), 1);
        EXPECT_EQ(name->child(0)->text(0), folders[i]);
        EXPECT_EQ(name->child(0)->childCount(), 0);
    }
    // Names, folders and order must all agree between the two independent readers of the file.
    EXPECT_EQ(*store.list(QStringLiteral("Profiles")), window.profiles());

    // Clicks the real button, so its connection to Delete_Click() is tested along with the
    // deletion.
    window.findChild<QPushButton*>(QStringLiteral("Delete"))->click();
    EXPECT_TRUE(notice.texts.isEmpty());
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    EXPECT_TRUE(window.profiles().isEmpty());
    // Everything is gone, not only the profiles: the main program's next
    // start finds an empty store.
    EXPECT_FALSE(QFile::exists(settingsFile()));
    EXPECT_FALSE(store.list(QStringLiteral("Profiles")).has_value());
    // Each default asked for differs from the value stored earlier (1000 against 2000, 7 against
    // 2, false against true), so getting the default back proves that the key is gone.
    EXPECT_EQ(store.read(QStringLiteral("Settings"), QStringLiteral("MainLeft"), QStringLiteral("1000")), QStringLiteral("1000"));
    EXPECT_EQ(store.read(QStringLiteral("CurrentConnection"), QStringLiteral("CurrentIndex"), QStringLiteral("7")), QStringLiteral("7"));
    EXPECT_FALSE(store.readBool(QStringLiteral("LivePrint"), QStringLiteral("Enabled"), false));
    EXPECT_FALSE(store.readBool(QStringLiteral("Sounds"), QStringLiteral("Enabled"), false));
    // And the main program writes again as on a first start.
    store.write(QStringLiteral("CurrentConnection"), QStringLiteral("CurrentIndex"), QStringLiteral("0"));
    EXPECT_EQ(store.read(QStringLiteral("CurrentConnection"), QStringLiteral("CurrentIndex")), QStringLiteral("0"));
}

// Files as an administrator or an older writer may leave them: Linkmender
// reads the profiles exactly as the main program's store does.
TEST_F(Linkmender, ReadsEveryFileAsTheMainProgramsStoreDoes)
{
    // Some results: "K\x3Dv=x=y" is cut at the first plain '=' and then unescaped, giving the name
    // "K=v" and the folder "x=y". "\x4" and "\xZZ" are not complete escapes and stay as written.
    // Of the four mills three remain, and "Mill" keeps its first place with its last value "/d".
    // In the last file the line with byte FC is not UTF-8 and is read as Windows-1252, while the
    // next line is UTF-8: the choice is made line by line.
    const QList<QByteArray> files{
        "[Profiles]\nA=/one\nB=/two\n",
        "[profiles]\r\nA=/one\r\n\r\n; a comment=not a key\r\nB=/two\r\n",
        "[Profiles]\nA=/one\n[Settings]\nMainLeft=1\n[PROFILES]\nB=/two\na=/again\n",
        "[Profiles]\n\\x20Lead=\\x5Cserver\\x5Cshare\\x20\nK\\x3Dv=x=y\n",
        "A=/before any section\n[Profiles]\nnot a pair\nB=\n",
        "[Settings]\nMainLeft=1\n",
        "[Profiles]\n",
        "",
        "[Prof\\x69les]\nC=\\x4\nD=\\xZZ\n",
        "[Profiles]\nMill=/a\nMILL=/b\nmill=/c\nMill=/d\n",
        "\xEF\xBB\xBF[Profiles]\nM\xfcller=/m\x80\nZ\xc3\xbcrich=/z\n",
    };
    for (const QByteArray& content : files) {
        writeFile(content);
        const auto ours = ProfileFile(settingsFile()).profiles();
        const auto theirs = tarn::SettingsStore(settingsFile()).list(QStringLiteral("Profiles"));
        // Compared on its own first, because "no list" is a result too: the file with only a
        // Settings section, the bare "[Profiles]" and the empty file give none.
        EXPECT_EQ(ours.has_value(), theirs.has_value()) << content.constData();
        if (ours && theirs) {
            EXPECT_EQ(*ours, *theirs) << content.constData();
        }
    }
}

// Goes through two ways of having nothing to delete: no file was ever written, and the main
// program has deleted its own settings.
TEST_F(Linkmender, DeleteWithNothingStoredSaysSo)
{
    ProfileFile file(settingsFile());
    linkmender::frmLinkmender window(file, notice);
    window.findChild<QPushButton*>(QStringLiteral("Delete"))->click();

    // What the main program leaves when it deletes its own settings.
    tarn::SettingsStore store(settingsFile());
    storeThreeProfiles(store);
    store.deleteApplication();
    // The window was built before the store wrote anything and does not watch the file, so it has
    // to be told to read again.
    window.Refresh();
    EXPECT_EQ(window.findChild<QTreeWidget*>(QStringLiteral("TreeView1"))->topLevelItemCount(), 0);
    window.Delete_Click();

    // One notice from each of the two deletes. The icon is None because the window calls show()
    // without one through the Notice interface, whose default argument then applies.
    EXPECT_EQ(notice.texts, QStringList(2, QStringLiteral("No Profiles to Delete!")));
    EXPECT_EQ(notice.icons, QList<linkmender::NoticeIcon>(2, linkmender::NoticeIcon::None));
}

// Holds the lock file as a writer would, and checks that Delete gives up without changing the file
// or the list.
TEST_F(Linkmender, NeverDeletesWhileTheMainProgramWrites)
{
    tarn::SettingsStore store(settingsFile());
    storeThreeProfiles(store);
    // Waits 200 ms for the lock where the default is 5000, so the refused delete does not hold up
    // the test for five seconds.
    ProfileFile file(settingsFile(), 200);
    linkmender::frmLinkmender window(file, notice);

    {
        // The inner block matters: leaving it destroys the lock object and frees the lock for the
        // second delete.
        QLockFile held(settingsFile() + QStringLiteral(".lock")); // the main program in the middle of a write
        ASSERT_TRUE(held.tryLock(0));
        window.Delete_Click();
    }
    ASSERT_EQ(notice.texts.size(), 1);
    EXPECT_EQ(notice.texts[0], QStringLiteral("The settings of Tarnwick Remote are being written just now. Nothing was deleted; please try again."));
    EXPECT_EQ(notice.icons[0], linkmender::NoticeIcon::Exclamation);
    // Read from the file through the store, while the next line looks at the tree, which was
    // refreshed after the refusal too.
    EXPECT_EQ(store.list(QStringLiteral("Profiles"))->size(), 3);
    EXPECT_EQ(window.findChild<QTreeWidget*>(QStringLiteral("TreeView1"))->topLevelItemCount(), 3);

    // Once the write is over, Delete goes through.
    window.Delete_Click();
    // Still the one notice from the refused attempt, as a delete that succeeds shows none.
    EXPECT_EQ(notice.texts.size(), 1);
    EXPECT_FALSE(store.list(QStringLiteral("Profiles")).has_value());
}

TEST_F(Linkmender, WindowAsTheUserSeesIt)
{
    ProfileFile file(settingsFile());
    linkmender::frmLinkmender window(file, notice);
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Linkmender"));
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    // Equal limits are how a fixed size shows itself in Qt.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    // The rounding of pixels() is written out again, since that function is local to the window's
    // source file. At 96 dpi the window must be 410 by 376 pixels.
    EXPECT_EQ(window.width(), int(6150 * window.logicalDpiX() / 1440.0 + 0.5));
    EXPECT_EQ(window.height(), int(5640 * window.logicalDpiY() / 1440.0 + 0.5));

    auto* label1 = window.findChild<QLabel*>(QStringLiteral("Label1"));
    ASSERT_NE(label1, nullptr);
    EXPECT_EQ(label1->text(), QStringLiteral("Tarnwick Remote Profile Locations"));
    EXPECT_TRUE(label1->font().bold());
    EXPECT_DOUBLE_EQ(label1->font().pointSizeF(), 9.75);
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("Label3"))->text(),
              QStringLiteral("If Database Connection Errors occur in Tarnwick Remote, delete the profiles. NOTE: This will only delete the profiles, NOT the database!"));
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("Label2"))->text(),
              QStringLiteral("Make note of profile locations before deleting. Then add them again if necessary from within Tarnwick Remote."));
    EXPECT_EQ(window.findChild<QPushButton*>(QStringLiteral("Delete"))->text(), QStringLiteral("Delete"));

    // close() hides the window without deleting it, so the object on the stack can still be asked
    // whether it is visible.
    window.findChild<QPushButton*>(QStringLiteral("Exit"))->click();
    EXPECT_FALSE(window.isVisible());
}
