// The event backup window and the backup it runs, on real stations: the
// window's lists, caption and file name, the drive box, and backup files
// compared line by line with the format read independently from the
// station's database; cancel, failures and an empty station.
#include "dialogs/tests/MaskBackupFixture.h"
#include "data/CBVDatabase.h"
#include "dialogs/Backup.h"
#include "dialogs/frmBackup.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <csignal>
#include <string>
#include <sys/resource.h>

using namespace tarn;
using namespace tarn::testing;

namespace {

// ---- the format, read independently ------------------------------------------------

std::string twoDigits(int v)
{
    // Pads to at least two digits: 7 becomes "07" and 12 stays "12".
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

// Counts characters, not bytes, by skipping UTF-8 continuation bytes (those of the form 10xxxxxx).
// A Chinese character of three bytes counts as one, which is what the column padding needs.
qsizetype codePoints(const std::string& utf8)
{
    qsizetype n = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

// The lines the backup must hold for the station's rows, built from the
// database with the sqlite3 library: header, then one line per event whose
// code is known, ascending by event number.
QStringList expectedBackup(const QString& database, const std::string& customerLine, const QDate& today, bool chinese)
{
    std::vector<std::string> lines;
    lines.push_back(customerLine);
    lines.push_back("Backup of Brandvale System Events.         Backup Date: " + std::to_string(today.month()) + "/"
                    + std::to_string(today.day()) + "/" + std::to_string(today.year()));
    // The third header line is a lone CR, so the file holds CR CR LF there. Splitting at CR LF
    // leaves that CR as the text of the line.
    lines.push_back("\r");
    // The inner join drops events whose code is not in EventCodes. The Chinese text comes from a
    // subquery instead, so a code without one keeps its row and yields null.
    const auto rows = sqlRows(database, QStringLiteral("select e.RackID, e.CardID, e.ZoneNumber, e.EventDate, e.HundredthSecond, e.SparkCount, c.Description,"
                                                       " (select ch.Description from EventCodesCH ch where ch.EventCodeID = e.EventCode)"
                                                       " from BVEvent e join EventCodes c on c.EventCodeID = e.EventCode order by e.BVEventID"));
    for (const QStringList& r : rows) {
        // Cards are numbered through the racks, six to a rack: rack 1, card 2 gives "Card 8". Rack
        // 0, card 0 is the summation controller, and a zone other than 0 takes precedence over
        // both.
        const int rack = r[0].toInt(), card = r[1].toInt();
        // A null zone is treated like zone 0, so the event is labelled by its card.
        const int zone = r[2] == QLatin1String("<null>") ? 0 : r[2].toInt();
        std::string label;
        if (zone != 0)
            label = "Zone " + std::to_string(zone);
        else if (rack * 6 + card == 0)
            label = "SumCon";
        else
            label = "Card " + std::to_string(rack * 6 + card);
        std::string description = r[6].toStdString();
        // The English text stays when the Chinese one is null or empty.
        if (chinese && r[7] != QLatin1String("<null>") && !r[7].isEmpty())
            description = r[7].toStdString();
        const qsizetype width = codePoints(description);
        // Descriptions fill a column of 35 characters. A longer one is neither cut nor followed by
        // a blank, so the date comes straight after it.
        const std::string padding = width < 35 ? std::string(size_t(35 - width), ' ') : std::string();
        const std::string date = r[3].toStdString(); // YYYY-MM-DD HH:MM:SS
        // Turns "2011-06-14 10:08:03" with 7 hundredths into "06/14/2011  10:08:03:07".
        const std::string when = date.substr(5, 2) + "/" + date.substr(8, 2) + "/" + date.substr(0, 4) + "  "
            + date.substr(11, 8) + ":" + twoDigits(r[4].toInt());
        const long sparks = r[5].toLong();
        // Without sparks the text is empty, but the two blanks before it stay, so such a line ends
        // in blanks.
        const std::string sparkText = sparks == 0 ? "" : sparks == 1 ? "1 Spark"
                                                                     : std::to_string(sparks) + " Sparks";
        lines.push_back(label + "\t" + description + padding + when + "  " + sparkText);
    }
    QStringList out;
    for (const std::string& l : lines)
        out << QString::fromStdString(l);
    return out;
}

// Leaves an empty file at `path`; an existing one is emptied.
void touch(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
}

// A file that is missing or cannot be opened gives the same empty result as an empty file, so
// tests that care about the difference ask for existence separately.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The lines of a file that ends every line with CR LF.
QStringList crlfLines(const QByteArray& bytes)
{
    QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
    // Splitting "a\r\nb\r\n" gives "a", "b" and an empty rest. That rest proves the last line was
    // ended, and is then removed so that the count is the number of lines.
    EXPECT_TRUE(lines.last().isEmpty()) << "the last line ends with CR LF";
    lines.removeLast();
    return lines;
}

// Finds a child by its object name, so these tests depend on the names the windows give their
// controls. A name that is not found is reported in the log.
template <typename T>
T* control(QWidget* w, const char* name)
{
    T* found = w->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Keeps the backup window of a test beside the main form of the base fixture. A test first calls
// startOn, then open, then backUp; the helpers below use the window that open made last.
class BackupTest : public MaskBackupFixture {
protected:
    // The window refers to the main form, so it has to go before the base fixture gives the form
    // up.
    ~BackupTest() override { dialog.reset(); }

    frmBackup& open(const QString& mountInfo = QStringLiteral("/proc/self/mountinfo"))
    {
        dialog = std::make_unique<frmBackup>(*form, nullptr, mountInfo);
        // An interval of 0 removes the pause between progress updates, so a hook gets its turn
        // early and Cancel is noticed after few rows.
        dialog->setProgressIntervalMs(0);
        dialog->show();
        return *dialog;
    }
    QString fileName() const { return control<QLineEdit>(dialog.get(), "txtFileName")->text(); }
    // Presses "&Backup Events"; `during` runs at the first update of the
    // progress window (the progress window as argument).
    void backUp(std::function<void(QWidget*)> during = {})
    {
        // The event list is read on a thread of its own first: the hook
        // looks for the progress window at every turn of the event loop.
        QTimer watch;
        // Tells a hook that ran from one that never found its window; without it, a test whose
        // checks sit inside the hook would pass with none of them made.
        bool seen = false;
        if (during) {
            // A zero interval makes the timer fire at every turn of the event loop, including the
            // turns taken while the backup is running.
            watch.setInterval(0);
            QObject::connect(&watch, &QTimer::timeout, form.get(), [&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->objectName() == QLatin1String("frmLoadingEvents") && w->isVisible()) {
                        // Stopped before the hook is called, so the hook runs once even if it lets
                        // the event loop turn itself.
                        watch.stop();
                        seen = true;
                        return during(w);
                    }
            });
            watch.start();
        }
        // The click comes back when the backup is over, so the hook has to be in place before it,
        // and callers can look at the file straight after backUp.
        control<QPushButton>(dialog.get(), "btnBackup")->click();
        watch.stop();
        if (during && !seen)
            ADD_FAILURE() << "no progress window during the backup";
    }
    QString backupFolder() const { return programFolder() + QStringLiteral("/backup"); }

    std::unique_ptr<frmBackup> dialog;
};

} // namespace

TEST_F(BackupTest, OpensOnTheBackupFolderWithTheNameOfThePresentMoment)
{
    startOn(withEvents(10));
    clock.current = QDateTime(QDate(2005, 7, 4), QTime(9, 30, 12));
    // Makes sure the folder is absent first; otherwise the check below could not show that opening
    // the window made it.
    ASSERT_FALSE(QFileInfo::exists(backupFolder()));
    frmBackup& d = open();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Event Data Backup ->  Ashgrove"));
    EXPECT_EQ(control<QLabel>(&d, "Label2")->text(), QStringLiteral("Save In:"));
    EXPECT_EQ(control<QLabel>(&d, "Label3")->text(), QStringLiteral("File Name:"));
    EXPECT_EQ(control<QPushButton>(&d, "btnBackup")->text(), QStringLiteral("&Backup Events"));
    EXPECT_EQ(control<QPushButton>(&d, "btnCancel")->text(), QStringLiteral("Cancel"));
    // The name strings month, day and year together, then hour, minute and second, all without
    // leading zeros: 7, 4, 2005 gives 742005 and 9, 30, 12 gives 93012.
    EXPECT_EQ(fileName(), QStringLiteral("EventBackup_742005_93012.txt"));
    EXPECT_TRUE(QFileInfo(backupFolder()).isDir()) << "made when missing";
    EXPECT_EQ(d.currentFolder(), QFileInfo(backupFolder()).absoluteFilePath());
    // The drive list is on the volume that holds the program folder.
    const auto* drives = control<QComboBox>(&d, "DriveList");
    // An index of -1 would mean no drive is chosen, and the lookup in the next line would be out
    // of range.
    ASSERT_GE(drives->currentIndex(), 0);
    EXPECT_TRUE(backupFolder().startsWith(d.volumes().at(drives->currentIndex()).path));
    EXPECT_EQ(drives->itemText(0), QStringLiteral("/  [Computer]"));

    // A moment with single-digit minutes and seconds: 23, 5, 9 becomes "2359". The window is
    // opened anew to get a name for it.
    clock.current = QDateTime(QDate(2011, 12, 31), QTime(23, 5, 9));
    dialog.reset();
    open();
    EXPECT_EQ(fileName(), QStringLiteral("EventBackup_12312011_2359.txt"));
}

TEST_F(BackupTest, TheFileHoldsEveryKnownEventLineByLine)
{
    struct Case {
        const char* name;
        station::CreateOptions options;
        std::string customerLine;
    };
    station::CreateOptions chinese = chineseOptions();
    chinese.events = 400;
    const std::vector<Case> cases{
        {"plain", withEvents(400), "Ashgrove Timber Mill Portland, Oregon"},
        {"chinese", chinese, "Ashgrove Timber Mill Shenzhen, China"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOn(c.options, QString::fromLatin1(c.name));
        // A description longer than its column, a card of rack 1, the
        // summation controller, sparks, and a code the station does not know.
        sqlRows(database, QStringLiteral("update EventCodes set Description = 'Spark Count Abnormally High In Zone Area'"
                                         " where EventCodeID = '12';"
                                         "update EventCodesCH set Description = 'Spark Count Abnormally High In Zone Area'"
                                         " where EventCodeID = '12';"));
        appendCardEvent(folder, "04", 1, 2);
        appendCardEvent(folder, "05", 0, 0);
        // Zone 96, 12 sparks and 7 hundredths come back in the literal line checked near the end,
        // which does not depend on expectedBackup.
        append(folder, "12", 96, 12, 7);
        append(folder, "01", 3, 1, 99);
        append(folder, "FE", 5);

        open();
        const QString path = backupFolder() + QLatin1Char('/') + fileName();
        // A taken name would get a counter and the backup would land in another file, so the path
        // is cleared first.
        QFile::remove(path);
        QString caption, label;
        int maximum = 0;
        // The window's texts are copied while it is up, because it no longer exists once backUp
        // returns.
        backUp([&](QWidget* progress) {
            caption = progress->windowTitle();
            label = control<QLabel>(progress, "Label1")->text();
            maximum = control<QProgressBar>(progress, "ProgressBar1")->maximum();
        });
        EXPECT_TRUE(prompt.shown.isEmpty()) << prompt.texts().join(" | ").toStdString();
        EXPECT_EQ(caption, QStringLiteral("Backup Events to File"));
        EXPECT_EQ(label, QStringLiteral("Backing up Events to File... Please Wait!"));

        const QStringList expected = expectedBackup(database, c.customerLine, clock.current.date(), c.options.chinese);
        // The bar counts events only, so its maximum is the number of expected lines less the
        // three of the header.
        EXPECT_EQ(maximum, expected.size() - 3);
        const QStringList lines = crlfLines(fileBytes(path));
        // An assertion, not an expectation: the loop below indexes both lists with the same
        // number.
        ASSERT_EQ(lines.size(), expected.size());
        for (int i = 0; i < lines.size(); ++i)
            ASSERT_EQ(lines[i], expected[i]) << "line " << i + 1;
        EXPECT_TRUE(lines.last().startsWith(QStringLiteral("Zone 3\t"))) << "the unknown code is left out";
        EXPECT_TRUE(lines.contains(QStringLiteral(
            "Zone 96\tSpark Count Abnormally High In Zone Area06/14/2011  10:08:03:07  12 Sparks")));
        EXPECT_FALSE(dialog->isVisible()) << "the window closes after the backup";
        EXPECT_FALSE(form->findChild<QWidget*>(QStringLiteral("frmLoadingEvents"))) << "the progress window is gone";
        // The window goes before the form it refers to, and both go before the next case starts a
        // station of its own.
        dialog.reset();
        form.reset();
    }
}

TEST_F(BackupTest, RunningTwiceOverwritesAndTheStationIsUnchanged)
{
    RecordingForm& f = startOn(withEvents(50));
    // Comparing the whole database file byte for byte shows that a backup only reads the station.
    const QByteArray before = fileBytes(database);
    const QString path = backupFolder() + QStringLiteral("/twice.txt");
    QDir().mkpath(backupFolder());
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // The old content is far longer than the backup of 50 events, so anything left of it after
        // the new lines would show up in the line count.
        old.write(QByteArray(100000, 'x'));
    }
    // Used directly, Backup writes to exactly the path it is given and replaces what is there.
    // Choosing a free name is left to the window's way of starting it.
    Backup backup(f);
    backup.run(path);
    EXPECT_TRUE(backup.outcome().completed());
    EXPECT_EQ(backup.outcome().rows, 50);
    // 50 events and three header lines make 53.
    EXPECT_EQ(crlfLines(fileBytes(path)).size(), 53);
    EXPECT_EQ(fileBytes(database), before);
}

TEST_F(BackupTest, CancelKeepsCompleteLinesAndClosesBothWindows)
{
    // Enough events that plenty are still to come when Cancel is pressed at the first sight of the
    // progress window.
    startOn(withEvents(3000));
    open();
    const QString path = backupFolder() + QLatin1Char('/') + fileName();
    backUp([](QWidget* progress) {
        control<QPushButton>(progress, "btnCancel")->click();
        EXPECT_TRUE(progress->isVisible()) << "Cancel leaves the window to the backup";
    });
    EXPECT_TRUE(prompt.shown.isEmpty());
    EXPECT_FALSE(dialog->isVisible());
    const QStringList lines = crlfLines(fileBytes(path));
    const QStringList expected = expectedBackup(database, "Ashgrove Timber Mill Portland, Oregon", clock.current.date(), false);
    // More than the three header lines means that at least one event was written before the stop;
    // the next check allows fewer than 100 of them.
    ASSERT_GT(lines.size(), 3);
    ASSERT_LT(lines.size(), 3 + 100) << "the backup stopped soon after Cancel";
    // Each line present must equal the same line of a full backup. That rules out a last line cut
    // in the middle as well as one skipped.
    for (int i = 0; i < lines.size(); ++i)
        ASSERT_EQ(lines[i], expected[i]) << "line " << i + 1;
    // The cancel flag lives in the main form's state and is still set after the windows have
    // closed.
    EXPECT_TRUE(form->state().CancelBackup());
}

TEST_F(BackupTest, AnEmptyStationWritesNothing)
{
    station::CreateOptions empty;
    empty.empty = true;
    startOn(empty);
    open();
    const QString path = backupFolder() + QLatin1Char('/') + fileName();
    backUp();
    EXPECT_EQ(prompt.texts(), QStringList{QStringLiteral("There are no Events in the Database!")});
    EXPECT_EQ(prompt.shown[0].icon, MsgIcon::None);
    // Not even the header is written when there are no events.
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(dialog->isVisible());
}

// A backup that fails says so in the database box and that no file was
// written; an older file of the name stays as it was.
TEST_F(BackupTest, AFailureSaysNoFileWasWritten)
{
    startOn(withEvents(4000));
    // The placeholder takes the system's error number, so each case below also checks which error
    // was reported.
    const QString expectedStart = QStringLiteral("There was an Error with Tarnwick DataBase!\r\nError# %1 Procedure# 11  ");
    const QString notWritten = QStringLiteral("\r\nThe backup was not completed: no backup file was written.");

    // The folder removed after it was chosen.
    const QString gone = backupFolder() + QStringLiteral("/gone");
    // Made and then removed, so the parent folder surely exists and only the last step of the path
    // is missing, which gives ENOENT.
    QDir().mkpath(gone);
    ASSERT_TRUE(QDir(gone).removeRecursively());
    Backup backup(*form);
    backup.run(gone + QStringLiteral("/backup.txt"));
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_TRUE(prompt.shown[0].text.startsWith(expectedStart.arg(ENOENT))) << prompt.shown[0].text.toStdString();
    EXPECT_TRUE(prompt.shown[0].text.endsWith(notWritten));
    EXPECT_EQ(prompt.shown[0].icon, MsgIcon::Exclamation);
    // The failed run must not have made the folder again.
    EXPECT_FALSE(QFileInfo::exists(gone));

    // A full disk, stood in for by a file size limit: the writes fail part-way.
    prompt.clear();
    const QString path = backupFolder() + QStringLiteral("/full.txt");
    {
        QFile older(path);
        ASSERT_TRUE(older.open(QIODevice::WriteOnly));
        older.write("an older backup\r\n");
    }
    // By default this signal ends the process when a write passes the size limit. Ignored, it lets
    // the write fail with EFBIG, the error expected below.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Only the soft limit is lowered, so it can be raised again without special rights. An event
    // line takes at least 60 bytes, so 4000 of them need over 240000, well beyond these 65536.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    backup.run(path);
    // The limit holds for the whole process, so it is lifted right after the run, before any check
    // can end the test early.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, SIG_DFL);
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_TRUE(prompt.shown[0].text.startsWith(expectedStart.arg(EFBIG))) << prompt.shown[0].text.toStdString();
    EXPECT_TRUE(prompt.shown[0].text.endsWith(notWritten));
    EXPECT_EQ(fileBytes(path), "an older backup\r\n");
    // The older file is alone in the folder: the failed run left no partial or temporary file
    // behind.
    EXPECT_EQ(QDir(backupFolder()).entryList(QDir::Files), QStringList{QStringLiteral("full.txt")});
}

TEST_F(BackupTest, TheWindowUpdatesEveryFewMillisecondsNotPerRow)
{
    RecordingForm& f = startOn(withEvents(20000));
    const QString path = root.filePath(QStringLiteral("paced.txt"));
    Backup paced(f);
    // A minute is meant to be longer than the whole run, so no update falls due on the way.
    paced.setProgressIntervalMs(60000);
    paced.run(path);
    ASSERT_TRUE(paced.outcome().completed());
    EXPECT_EQ(paced.progressUpdates(), 1) << "only the closing update within a minute";
    Backup often(f);
    often.setProgressIntervalMs(0);
    often.run(path);
    EXPECT_GT(often.progressUpdates(), 100);
    // For 20000 rows the bound is 20000 / 8 + 1 = 2501: one for each full group of eight and one
    // at the end.
    EXPECT_LE(often.progressUpdates(), 20000 / 8 + 1) << "at most one update in 8 rows";
}

// The drive list: a volume that cannot be read gives the drive box; Retry
// tries the same volume again, Cancel goes back to the backup folder.
TEST_F(BackupTest, AVolumeThatCannotBeReadOffersRetryAndCancel)
{
    startOn(withEvents(5));
    // Only the name is prepared. The folder is not made, so opening this volume fails with ENOENT
    // at first.
    const QString media = root.filePath(QStringLiteral("media/usb"));
    const QString mountInfo = root.filePath(QStringLiteral("mountinfo"));
    {
        QFile f(mountInfo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Lines in the form of Linux's mountinfo: the fifth field is the mount point, and the type
        // and the device follow the lone dash. With a file of its own the test does not depend on
        // what this computer has mounted.
        f.write("21 1 0:20 / /proc rw - proc proc rw\n"
                "25 1 8:1 / / rw - ext4 /dev/sda1 rw\n");
        // Blanks of a mount point are written as octal escapes.
        f.write(QStringLiteral("40 25 8:17 / %1 rw - vfat /dev/sdb1 rw\n")
                    .arg(QString(media).replace(QLatin1Char(' '), QLatin1String("\\040")))
                    .toUtf8());
    }
    frmBackup& d = open(mountInfo);
    // Looked up by path, so the test does not rely on the order of the list. When nothing matches,
    // the result equals the size and the assertion below stops the test.
    const int usb = int(std::find_if(d.volumes().cbegin(), d.volumes().cend(),
                                     [&](const Volume& v) { return v.path == media; })
                        - d.volumes().cbegin());
    ASSERT_LT(usb, d.volumes().size());
    auto* drives = control<QComboBox>(&d, "DriveList");
    const int start = drives->currentIndex();
    // The list must start elsewhere, since a combo box signals a change only when its index really
    // changes.
    EXPECT_NE(start, usb);

    // Not there at the first try, mounted before the Retry.
    struct RetryPrompt : Prompt {
        FakePrompt& inner;
        QString media;
        explicit RetryPrompt(FakePrompt& p, QString m) : inner(p), media(std::move(m)) {}
        MsgResult message(const QString& text, MsgIcon icon, MsgButtons buttons, const QString& title) override
        {
            // Passes the message on so that it can be checked in `prompt` later, but ignores the
            // answer given there. The folder is made before Retry is returned, so the second try
            // finds it.
            inner.message(text, icon, buttons, title);
            QDir().mkpath(media);
            return MsgResult::Retry;
        }
        void notify(const QString& text, MsgIcon icon, const QString& title) override { inner.notify(text, icon, title); }
    } retry(prompt, media);
    platform.prompt = &retry;
    drives->setCurrentIndex(usb);
    // Put back at once: `retry` is a local object, and the second half of the test needs the
    // scripted answers of `prompt`.
    platform.prompt = &prompt;
    // One message means that the second try succeeded without asking again.
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].text, QStringLiteral("There was an Error opening that Drive.\r\nError# %1  %2").arg(ENOENT).arg(QString::fromLocal8Bit(std::strerror(ENOENT))));
    EXPECT_EQ(prompt.shown[0].buttons, MsgButtons::RetryCancel);
    EXPECT_EQ(prompt.shown[0].icon, MsgIcon::Exclamation);
    EXPECT_EQ(d.currentFolder(), media) << "the retry opened the volume";

    // Gone again: Cancel puts both lists back on the backup folder.
    ASSERT_TRUE(QDir(media).removeRecursively());
    // Moves off the volume first, so that choosing it again below counts as a change and opens it
    // anew.
    drives->setCurrentIndex(start);
    prompt.clear();
    prompt.answers = {MsgResult::Cancel};
    drives->setCurrentIndex(usb);
    ASSERT_EQ(prompt.shown.size(), 1);
    // Cancel has to undo both halves of the choice, the entry in the drive list and the folder
    // shown.
    EXPECT_EQ(drives->currentIndex(), start);
    EXPECT_EQ(d.currentFolder(), QFileInfo(backupFolder()).absoluteFilePath());
}

// A backup never replaces a file: names of moments without leading zeros
// repeat (1:11:01 and 11:01:01 both end in "_1111"), so a taken name gets a
// counter; a free name is used as it is.
TEST_F(BackupTest, ABackupNeverReplacesAFileOfTheSameName)
{
    startOn(withEvents(20));
    clock.current = QDateTime(QDate(2005, 7, 4), QTime(1, 11, 1));
    QDir().mkpath(backupFolder());
    const QString taken = backupFolder() + QStringLiteral("/EventBackup_742005_1111.txt");
    {
        QFile older(taken);
        ASSERT_TRUE(older.open(QIODevice::WriteOnly));
        older.write("the backup of 11:01:01\r\n");
    }
    // Both rounds run at the same moment of the clock, so each is offered the same taken name. The
    // first gets _2 and the second, finding that taken too, _3.
    for (const char* expected : {"EventBackup_742005_1111_2.txt", "EventBackup_742005_1111_3.txt"}) {
        open();
        // The box still shows the plain name; the counter appears only in the path that is
        // written.
        ASSERT_EQ(fileName(), QStringLiteral("EventBackup_742005_1111.txt"));
        backUp();
        EXPECT_TRUE(prompt.shown.isEmpty()) << prompt.texts().join(" | ").toStdString();
        // 20 events and three header lines make 23.
        EXPECT_EQ(crlfLines(fileBytes(backupFolder() + QLatin1Char('/') + QLatin1String(expected))).size(), 23) << expected;
        dialog.reset();
    }
    EXPECT_EQ(fileBytes(taken), "the backup of 11:01:01\r\n");
    // The older file and the two new backups: neither round replaced another's file.
    EXPECT_EQ(QDir(backupFolder()).entryList(QDir::Files).size(), 3);

    const struct {
        const char* name;
        const char* path;
    } cases[] = {{"free.txt", "free.txt"}, {"EventBackup_742005_1111.txt", "EventBackup_742005_1111_4.txt"}, {"plain", "plain_2"}};
    // A name without an extension gets the counter at its end, while one with an extension gets it
    // before the dot. The timed name moves on to _4 because the rounds above took _2 and _3.
    touch(backupFolder() + QStringLiteral("/plain"));
    for (const auto& c : cases)
        EXPECT_EQ(availableBackupPath(backupFolder(), QLatin1String(c.name)), backupFolder() + QLatin1Char('/') + QLatin1String(c.path)) << c.name;
}

// The folder list opens scrolled to the backup folder, also on a volume
// whose folders before it fill more than the list.
TEST_F(BackupTest, TheFolderListOpensWithTheBackupFolderInView)
{
    startOn(withEvents(5));
    // Makes a000 to a149; the padding to three digits keeps them in numeric order when sorted by
    // name.
    for (int i = 0; i < 150; ++i)
        QDir().mkpath(root.filePath(QStringLiteral("a%1").arg(i, 3, 10, QLatin1Char('0'))));
    const QString mountInfo = root.filePath(QStringLiteral("mountinfo"));
    {
        QFile f(mountInfo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("25 1 8:1 / / rw - ext4 /dev/sda1 rw\n");
        // The test's own root is given as a volume, so the list starts there and its length is
        // known.
        f.write(QStringLiteral("40 25 8:17 / %1 rw - ext4 /dev/sdb1 rw\n")
                    .arg(QString(root.path()).replace(QLatin1Char(' '), QLatin1String("\\040")))
                    .toUtf8());
    }
    frmBackup& d = open(mountInfo);
    ASSERT_EQ(d.volumes().at(d.currentVolume()).path, root.path());
    auto* tree = control<QTreeView>(&d, "DirectoryList");
    auto* model = qobject_cast<QFileSystemModel*>(tree->model());
    ASSERT_NE(model, nullptr);
    // Until the folders of the volume and of the program folder are read.
    const QModelIndex programFolderIndex = model->index(programFolder());
    // QFileSystemModel reads folders on a thread of its own, and rows arriving above the current
    // one move it. Its position is worth checking only when all 150 folders are in and the program
    // folder has nothing left to fetch; the wait gives up after 10 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount(model->index(root.path())) >= 150 && !model->canFetchMore(programFolderIndex); }, 10000));
    // Leaves the event loop a little time for work still queued, so that the position is measured
    // after it.
    QTest::qWait(50);
    const QModelIndex current = tree->currentIndex();
    ASSERT_TRUE(current.isValid());
    EXPECT_EQ(model->filePath(current), QFileInfo(backupFolder()).absoluteFilePath());
    // Both rectangles are in viewport coordinates, and the whole row must lie inside: a row
    // scrolled out or cut at the edge fails.
    EXPECT_TRUE(tree->viewport()->rect().contains(tree->visualRect(current)))
        << "backup folder at " << tree->visualRect(current).y() << " of " << tree->viewport()->height();
}
