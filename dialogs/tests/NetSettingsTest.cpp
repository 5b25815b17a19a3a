// Network settings: the two numbers as the poll uses them, their rules, the
// rewritten Customer.ini and the running poll changed at once.
#include "dialogs/frmNetSettings.h"
#include "dialogs/tests/SettingsDialogsFixture.h"
#include "data/CBrandvaleServer.h"

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QApplication>
#include <QTest>

#include <unistd.h>

using namespace tarn;
using namespace tarn::testing;

namespace {

class NetSettingsTest : public SettingsDialogsFixture<frmNetSettings> {
protected:
    QString iniPath() const { return programFolder() + QStringLiteral("/Customer.ini"); }
    int pollInterval() const { return form->bvs()->CheckBufferTimer->interval(); }
    int maxPing() const { return form->database().MaxPing; }
    void enter(const QString& rate, const QString& timeout)
    {
        dialog->Text1->setText(rate);
        dialog->Text2->setText(timeout);
        click("btnOK");
    }
    // OK refused: one exclamation box saying `box`, the dialog still open,
    // Customer.ini as it was.
    void expectRefused(const char* box, const QByteArray& iniBefore)
    {
        ASSERT_EQ(prompt.shown.size(), 1);
        EXPECT_EQ(prompt.shown.at(0).icon, MsgIcon::Exclamation);
        EXPECT_EQ(prompt.shown.at(0).title, "Tarnwick Remote");
        EXPECT_EQ(boxes(), QStringList{QString::fromLatin1(box)});
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(readFile(iniPath()), iniBefore);
    }
};

TEST_F(NetSettingsTest, OpensWithWhatThePollUsesNow)
{
    writeCustomerIni("[Tarnwick Remote]\r\nNetwork = 2500\r\nMaxPing = 350\r\n");
    frmNetSettings& d = open();
    EXPECT_EQ(d.windowTitle(), "Network Settings");
    EXPECT_EQ(d.Text1->text(), "2500");
    EXPECT_EQ(d.Text2->text(), "350");
    const struct {
        const char* name;
        const char* caption;
    } labels[] = {{"Label2", "msecs"}, {"Label3", "Default setting is 1000 milliseconds"}, {"Label1", "msecs"}, {"Label4", "Default setting is 200 milliseconds"}};
    for (const auto& l : labels)
        EXPECT_EQ(control<QLabel>(l.name)->text(), l.caption) << l.name;
    EXPECT_EQ(control<QGroupBox>("Frame1")->title(), "Polling Rate:");
    EXPECT_EQ(control<QGroupBox>("Frame2")->title(), "Polling Timeout:");
    EXPECT_EQ(control<QPushButton>("btnOK")->text(), "OK");
    EXPECT_EQ(control<QPushButton>("btnCancel")->text(), "Cancel");
    EXPECT_EQ(control<QPushButton>("btnHelp")->text(), "Help");
}

TEST_F(NetSettingsTest, OkStoresAndAppliesTheNumbersItWasGiven)
{
    const struct {
        const char* rate;
        const char* timeout;
        int storedRate, storedTimeout;
    } cases[] = {
        {"100", "50", 100, 50},
        {"2000", "800", 2000, 800},
        {"0060000", "2000", 60000, 2000},
    };
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.rate) + " / " + c.timeout);
        open();
        enter(QString::fromLatin1(c.rate), QString::fromLatin1(c.timeout));
        EXPECT_EQ(boxes(), QStringList());
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(readFile(iniPath()), QStringLiteral("[Tarnwick Remote]\r\nNetwork = %1\r\nMaxPing = %2\r\n").arg(c.storedRate).arg(c.storedTimeout).toLatin1());
        EXPECT_EQ(pollInterval(), c.storedRate);
        EXPECT_EQ(maxPing(), c.storedTimeout);
    }
}

// A value outside what the poll accepts is never stored or applied in
// another's place: the message names the range, the dialog stays open
// with the box's text selected for correction.
TEST_F(NetSettingsTest, AValueOutOfRangeIsRefusedWithItsRange)
{
    const struct {
        const char* rate;
        const char* timeout;
        const char* focused;
        const char* box;
    } cases[] = {
        {"99", "200", "Text1", "The polling rate must be from 100 to 60000 milliseconds; 99 cannot be used."},
        {"0", "200", "Text1", "The polling rate must be from 100 to 60000 milliseconds; 0 cannot be used."},
        {"100099", "200", "Text1", "The polling rate must be from 100 to 60000 milliseconds; 100099 cannot be used."},
        {"1000", "49", "Text2", "The polling time-out must be from 50 to 2000 milliseconds; 49 cannot be used."},
        {"1000", "2001", "Text2", "The polling time-out must be from 50 to 2000 milliseconds; 2001 cannot be used."},
    };
    start();
    const QByteArray before = readFile(iniPath());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        open();
        QApplication::setActiveWindow(dialog.get());
        enter(QString::fromLatin1(c.rate), QString::fromLatin1(c.timeout));
        expectRefused(c.box, before);
        EXPECT_EQ(QApplication::focusWidget(), control<QLineEdit>(c.focused));
        EXPECT_TRUE(control<QLineEdit>(c.focused)->hasSelectedText());
        EXPECT_EQ(pollInterval(), 1000);
        EXPECT_EQ(maxPing(), 200);
    }
}

TEST_F(NetSettingsTest, TheRunningPollTicksAtTheNewRate)
{
    start();
    form->bvs()->CheckBufferTimer->start();
    open();
    enter("150", "200");
    EXPECT_TRUE(form->bvs()->CheckBufferTimer->isActive());
    EXPECT_EQ(form->bvs()->CheckBufferTimer->interval(), 150);
    form->bvs()->CheckBufferTimer->stop();
}

TEST_F(NetSettingsTest, TheFirstLineIsWrittenBackByteForByte)
{
    const QByteArray first("\xEF\xBB\xBF; K\xFCnde \x01 Network = 5 =\t ");
    for (const QByteArray& end : {QByteArray("\r\n"), QByteArray("\n")}) {
        writeCustomerIni(first + end + "Network = 1000\r\nMaxPing = 200\r\nextra line\r\n");
        restart();
        open();
        enter("1200", "300");
        EXPECT_EQ(readFile(iniPath()), first + "\r\nNetwork = 1200\r\nMaxPing = 300\r\n");
    }
    // A file of one line without a line end keeps that line.
    writeCustomerIni("[Tarnwick Remote]");
    restart();
    open();
    enter("1000", "200");
    EXPECT_EQ(readFile(iniPath()), "[Tarnwick Remote]\r\nNetwork = 1000\r\nMaxPing = 200\r\n");
}

TEST_F(NetSettingsTest, ABadEntryGivesTheErrorBoxAndChangesNothing)
{
    const struct {
        const char* rate;
        const char* timeout;
        const char* box;
    } cases[] = {
        {"", "200", "There was an Error with Network Settings!\r\nError# 13 Procedure #1  Type mismatch"},
        {"1000", "", "There was an Error with Network Settings!\r\nError# 13 Procedure #1  Type mismatch"},
        {"99999999999", "200", "There was an Error with Network Settings!\r\nError# 6 Procedure #1  Overflow"},
    };
    start();
    const QByteArray before = readFile(iniPath());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        open();
        enter(QString::fromLatin1(c.rate), QString::fromLatin1(c.timeout));
        expectRefused(c.box, before);
        EXPECT_EQ(pollInterval(), 1000);
        EXPECT_EQ(maxPing(), 200);
    }
}

TEST_F(NetSettingsTest, AMissingOrUnwritableCustomerIniGivesTheErrorBoxAndKeepsThePoll)
{
    start();
    open();
    QFile::remove(iniPath());
    enter("500", "100");
    EXPECT_EQ(boxes(), QStringList{"There was an Error with Network Settings!\r\nError# 53 Procedure #1  File not found: " + iniPath()});
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(QFileInfo::exists(iniPath()));
    EXPECT_EQ(pollInterval(), 1000);

    // A file that cannot be replaced: a write-protected folder, or for the
    // superuser, whom permissions do not bind, a file of /proc.
    if (geteuid() == 0) {
        ASSERT_TRUE(QFile::link(QStringLiteral("/proc/version"), iniPath()));
    } else {
        writeCustomerIni("[Tarnwick Remote]\r\nNetwork = 1000\r\nMaxPing = 200\r\n");
        QFile::setPermissions(programFolder(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    const QByteArray before = readFile(iniPath());
    enter("500", "100");
    QFile::setPermissions(programFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QStringList shown = boxes();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.at(0).startsWith("There was an Error with Network Settings!\r\nError# 75 Procedure #1  Path/File access error: "))
        << shown.at(0).toStdString();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(readFile(iniPath()), before);
    EXPECT_EQ(pollInterval(), 1000);
    EXPECT_EQ(maxPing(), 200);
    // No half-written file is left beside it.
    EXPECT_EQ(QDir(programFolder()).entryList({"Customer.ini*"}, QDir::Files | QDir::Hidden | QDir::System),
              QStringList{"Customer.ini"});
}

// An installed program keeps the computer's Customer.ini under etc/
// (platform/ProgramPaths.h): it is rewritten there, and a user who cannot
// replace it is told that an administrator must change it.
TEST_F(NetSettingsTest, AnInstalledProgramRewritesTheComputersFileOrSaysWhoMay)
{
    start();
    const QString etc = root.filePath("etc/tarnwick-remote");
    QDir().mkpath(etc);
    QFile::copy(iniPath(), etc + "/Customer.ini");
    platform.customerIniFile = etc + "/Customer.ini";
    open();
    enter("1500", "300");
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join("|").toStdString();
    EXPECT_EQ(readFile(etc + "/Customer.ini"), "[Tarnwick Remote]\r\nNetwork = 1500\r\nMaxPing = 300\r\n");
    EXPECT_EQ(pollInterval(), 1500);

    // A folder the user cannot write (here: one that is gone).
    platform.customerIniFile = root.filePath("etc-gone/tarnwick-remote/Customer.ini");
    open();
    enter("2000", "400");
    const QStringList shown = boxes();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("The network settings of this computer are kept in " + platform.customerIniFile
                                    + ", which only an administrator can change."))
        << shown[0].toStdString();
    EXPECT_EQ(pollInterval(), 1500) << "the poll keeps what it had";
    EXPECT_FALSE(QFileInfo::exists(platform.customerIniFile));
}

// Digits only, and the editing keys of any text box: select all and
// Delete, Backspace, the arrows and Home/End, cut and paste.
TEST_F(NetSettingsTest, TheBoxesTakeDigitsAndTheEditingKeys)
{
    start();
    frmNetSettings& d = open();
    QApplication::setActiveWindow(&d);
    d.Text1->setFocus();
    ASSERT_EQ(d.Text1->text(), "1000");
    QTest::keyClick(d.Text1, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(d.Text1, Qt::Key_Delete);
    EXPECT_EQ(d.Text1->text(), "");
    QTest::keyClicks(d.Text1, "1a2-3 .4e");
    EXPECT_EQ(d.Text1->text(), "1234");
    QTest::keyClick(d.Text1, Qt::Key_Backspace);
    EXPECT_EQ(d.Text1->text(), "123");
    QTest::keyClick(d.Text1, Qt::Key_Home);
    QTest::keyClick(d.Text1, Qt::Key_Delete);
    EXPECT_EQ(d.Text1->text(), "23");
    QTest::keyClick(d.Text1, Qt::Key_End);
    QTest::keyClick(d.Text1, Qt::Key_Left);
    QTest::keyClicks(d.Text1, "0");
    EXPECT_EQ(d.Text1->text(), "203");
    d.Text2->clear();
    d.Text2->insert("7x"); // pasted text is held to digits too
    EXPECT_EQ(d.Text2->text(), "");

    // Typing a new rate over the old one stores what was typed.
    QTest::keyClick(d.Text1, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(d.Text1, "250");
    d.Text2->setText("200");
    click("btnOK");
    EXPECT_EQ(boxes(), QStringList());
    EXPECT_EQ(pollInterval(), 250);
}

TEST_F(NetSettingsTest, CancelChangesNothing)
{
    start();
    const QByteArray before = readFile(iniPath());
    frmNetSettings& d = open();
    d.Text1->setText("300");
    click("btnCancel");
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(readFile(iniPath()), before);
    EXPECT_EQ(pollInterval(), 1000);
}

} // namespace
