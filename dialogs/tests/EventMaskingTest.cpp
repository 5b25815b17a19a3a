// The event masking dialog on a real station: its list from this
// computer's mask, Check All / Uncheck All, Apply, OK, Cancel, a null
// `included`, a failing save, and the mask kept per computer.
#include "dialogs/tests/MaskBackupFixture.h"
#include "data/CBVDatabase.h"
#include "data/CBrandvaleServer.h"
#include "dialogs/frmEventMasking.h"
#include "help/frmHelp.h"

#include <QDir>
#include <QFile>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>

using namespace tarn;
using namespace tarn::testing;

namespace {

// Brings up a station through the base fixture, opens the dialog on it and presses its buttons by
// object name. The outcome is judged by two lists of the same form, "description=1" or
// "description=0": shownChecks() reads the widget, storedChecks() reads the tables. Both run by
// ascending code, so they can be compared whole, order included. A test that needs special marks
// calls setStored() after startOn() and before open().
class EventMaskingTest : public MaskBackupFixture {
protected:
    // The dialog was built on *form, which belongs to the base fixture, so it has to go while the
    // form still stands.
    ~EventMaskingTest() override { dialog.reset(); }

    // A further call replaces the dialog, so a reference from an earlier call must not be used
    // after it.
    frmEventMasking& open()
    {
        dialog = std::make_unique<frmEventMasking>(*form);
        dialog->show();
        return *dialog;
    }
    // Looked up afresh on each call, so the pointer always belongs to the dialog now held.
    QListWidget* list() const { return dialog->findChild<QListWidget*>(QStringLiteral("EventCodeList")); }
    // The assertion leaves this helper only: after a missing button the test itself goes on. The
    // click is handled before click() returns, so results can be read straight after it.
    void click(const char* name) const
    {
        auto* button = dialog->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        button->click();
    }
    QStringList shownChecks() const
    {
        QStringList out;
        // Anything other than Qt::Checked reads as 0.
        for (int i = 0; i < list()->count(); ++i)
            out << list()->item(i)->text() + (list()->item(i)->checkState() == Qt::Checked ? "=1" : "=0");
        return out;
    }
    // The stored mask: description and included per code, ascending by code.
    QStringList storedChecks() const
    {
        QStringList out;
        // A null mark counts as 0, as does "0"; any other value counts as 1. The inner join leaves
        // out a code without a row in the mask table.
        for (const QStringList& r : sqlRows(database, QStringLiteral("select c.Description, m.included from EventCodes c join %1 m"
                                                                     " on c.EventCodeID = m.EventCodeID order by c.EventCodeID")
                                                          .arg(maskTable())))
            out << r[0] + (r[1] == QLatin1String("<null>") || r[1] == QLatin1String("0") ? "=0" : "=1");
        return out;
    }
    // The text goes in unquoted after "set", so it may carry a where clause of its own, as in
    // "included = 0 where EventCodeID < '10'". Without one it changes every row of the mask.
    void setStored(const QString& assignment) const
    {
        sqlRows(database, QStringLiteral("update %1 set %2").arg(maskTable(), assignment));
    }

    std::unique_ptr<frmEventMasking> dialog;
};

} // namespace

TEST_F(EventMaskingTest, ListsTheMaskOfThisComputer)
{
    startOn(withEvents(5));
    // Exactly two codes are masked, which is the count expected below for entries ending in "=0".
    setStored(QStringLiteral("included = case when EventCodeID in ('01', '05') then 0 else 1 end"));
    frmEventMasking& d = open();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Event Masking ->  Ashgrove"));
    EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("Label1"))->text(),
              QStringLiteral("Check the box next to each Event Type you want included in the Review Events Screen."));
    for (const auto& [name, caption] : std::vector<std::pair<const char*, const char*>>{
             {"btnCheckAll", "Check All"}, {"btnUncheckAll", "Uncheck All"}, {"btnApply", "Apply"}, {"btnOK", "OK"}, {"btnCancel", "Cancel"}, {"btnHelp", "&Help"}})
        EXPECT_EQ(d.findChild<QPushButton*>(QString::fromLatin1(name))->text(), QString::fromLatin1(caption));
    const QStringList stored = storedChecks();
    // Guards the comparison that follows: two empty lists would be equal as well.
    ASSERT_GT(stored.size(), 10);
    EXPECT_EQ(shownChecks(), stored);
    EXPECT_EQ(stored.filter(QRegularExpression(QStringLiteral("=0$"))).size(), 2);
    EXPECT_EQ(list()->currentRow(), 0);
    EXPECT_TRUE(prompt.shown.isEmpty());
}

TEST_F(EventMaskingTest, CheckAllThenCancelLeavesTheStoredMask)
{
    startOn(withEvents(5));
    // Codes are text and compare as text, so '01' to '09' are masked. With some marks at 0, Check
    // All has something to change and a wrong save would show.
    setStored(QStringLiteral("included = 0 where EventCodeID < '10'"));
    const QStringList before = storedChecks();
    open();
    // Row 3 differs from row 0, where the dialog opens, so a jump back to the top would be
    // noticed.
    list()->setCurrentRow(3);
    click("btnCheckAll");
    EXPECT_EQ(list()->currentRow(), 3) << "the current entry stays";
    EXPECT_FALSE(shownChecks().join(",").contains("=0"));
    click("btnCancel");
    EXPECT_FALSE(dialog->isVisible());
    // Check All changes the list alone; the table is written by Apply or OK.
    EXPECT_EQ(storedChecks(), before);
}

TEST_F(EventMaskingTest, UncheckAllThenOkMasksEverythingAndTheMaskedListIsEmpty)
{
    // The station is given events, so that the empty list at the end comes from the mask and not
    // from an empty history.
    startOn(withEvents(30));
    open();
    click("btnUncheckAll");
    click("btnOK");
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(storedChecks().join(",").contains("=1"));
    const auto masked = form->server().GetEventList(true);
    ASSERT_TRUE(masked);
    EXPECT_EQ(masked->RecordCount(), 0);
    EXPECT_TRUE(prompt.shown.isEmpty());
}

TEST_F(EventMaskingTest, ApplyWritesAndKeepsWorkingWithAFreshSet)
{
    startOn(withEvents(5));
    // A null included shows unchecked and is written back as 0.
    setStored(QStringLiteral("included = null where EventCodeID = '02'"));
    open();
    const int alarm = 0; // codes ascend: "01" first
    // This changes the widget only; the table still holds the old mark until Apply.
    list()->item(alarm)->setCheckState(Qt::Unchecked);
    click("btnApply");
    const QStringList once = storedChecks();
    EXPECT_EQ(once, shownChecks());
    // Asked for directly, because storedChecks() shows null and 0 alike and could not tell whether
    // the null was replaced.
    EXPECT_EQ(sqlRows(database, QStringLiteral("select included from %1 where EventCodeID = '02'").arg(maskTable())),
              QList<QStringList>{{QStringLiteral("0")}});
    EXPECT_TRUE(dialog->isVisible());
    // The second Apply writes the same again; a change after it is written too.
    click("btnApply");
    EXPECT_EQ(storedChecks(), once);
    list()->item(alarm)->setCheckState(Qt::Checked);
    click("btnApply");
    // The first entry is code '01', the one just checked again.
    EXPECT_TRUE(storedChecks().first().endsWith("=1"));
    EXPECT_TRUE(prompt.shown.isEmpty());
}

// The mask is this computer's: another computer (another adapter address)
// has a mask table of its own and keeps its marks.
TEST_F(EventMaskingTest, EachComputerKeepsItsOwnMask)
{
    startOn(withEvents(5));
    open();
    click("btnUncheckAll");
    click("btnOK");
    // The dialog refers to the form, so it is dropped first and the form after it.
    dialog.reset();
    form.reset();

    // The address has to change before start(), so that the new form comes up as the second
    // computer.
    network.mac = QByteArray::fromHex("00AA00BB00CC");
    start();
    open();
    QStringList fromTemplate;
    // Reads the template table EventMask with the null rule and order of storedChecks(), so the
    // result can be compared with shownChecks().
    for (const QStringList& r : sqlRows(database, QStringLiteral("select c.Description, m.included from EventCodes c"
                                                                 " join EventMask m on c.EventCodeID = m.EventCodeID"
                                                                 " order by c.EventCodeID")))
        fromTemplate << r[0] + (r[1] == QLatin1String("0") || r[1] == QLatin1String("<null>") ? "=0" : "=1");
    EXPECT_EQ(shownChecks(), fromTemplate) << "the other computer's mask starts from the template";
    EXPECT_FALSE(storedChecks().join(",").contains("=1")) << "this computer's mask is untouched";
}

// A save that fails part-way is reported by the database box; OK then keeps
// the dialog open with the choices, so nothing is lost unseen.
TEST_F(EventMaskingTest, AFailedSaveKeepsTheDialogAndItsChoices)
{
    startOn(withEvents(5));
    open();
    click("btnUncheckAll");
    // The trigger fires for each row updated and refuses code '05' alone, so rows for other codes
    // can be written before the save fails. In SQLite, abort undoes the failing statement and
    // reports an error, but leaves earlier statements of the same transaction in place.
    sqlRows(database, QStringLiteral("create trigger refuse before update on %1 when new.EventCodeID = '05'"
                                     " begin select raise(abort, 'refused'); end")
                          .arg(maskTable()));
    click("btnOK");
    // Asserted rather than expected, since the next lines index the first box.
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_TRUE(prompt.shown[0].text.startsWith(
        QStringLiteral("There was an Error with Tarnwick DataBase!\r\nError# ")))
        << prompt.shown[0].text.toStdString();
    EXPECT_TRUE(prompt.shown[0].text.contains(QStringLiteral(" Procedure# 9  ")));
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_TRUE(dialog->maskSet().has_value());
    EXPECT_GT(dialog->maskSet()->RecordCount(), 0) << "the set is still held";
    EXPECT_FALSE(shownChecks().join(",").contains("=1"));

    // With the trigger gone and the recorded box cleared, the second OK is judged by itself.
    // Nothing is clicked in between, so it saves the choices kept from the failed attempt.
    sqlRows(database, QStringLiteral("drop trigger refuse"));
    prompt.clear();
    click("btnOK");
    EXPECT_TRUE(prompt.shown.isEmpty());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(storedChecks().join(",").contains("=1"));
}

