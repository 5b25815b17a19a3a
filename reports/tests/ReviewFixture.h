/*
 * Drives the review window the way a user reaches it, through the main window's menu action, and
 * reads back what it shows. A test first starts on a station with startOn or startWith and then
 * calls open(); the accessors for list, slider and range text all work on the window that this
 * leaves open. What the rows should be comes from a second path, SQL run directly on the station's
 * file and formatted here, so the list can be compared with something other than its own model.
 * Both paths meet in the station directory kept by startOn.
 */
#pragma once
// The review window opened through the main window on stations made by the
// station tool, and an independent reading of what its rows must show.
#include "shell/tests/ShellFixture.h"
#include "data/CBVDatabase.h"
#include "data/CBrandvaleServer.h"
#include "reports/ReviewEventsModel.h"
#include "reports/frmReviewEvents.h"
#include "shell/ReviewCommands.h"

#include <QAction>
#include <QLabel>
#include <QSlider>
#include <QTreeView>
#include <sqlite3.h>

namespace tarn::testing {

class ReviewFixture : public ShellFixture {
protected:
    // Station "a" as the profile in use, then the main window started.
    RecordingForm& startOn(station::CreateOptions options)
    {
        dir = station(QStringLiteral("a"), options);
        // The profile has to exist before it is chosen, and it has to be chosen before start()
        // brings up the main window.
        addProfile(QStringLiteral("Mill A"), dir);
        useProfile(1);
        RecordingForm& f = start();
        // Drops what was shown during startup, so a test can count the review window's messages
        // from zero.
        prompt.clear();
        return f;
    }
    RecordingForm& startWith(int events) { return startOn(withEvents(events)); }
    static station::CreateOptions emptyStation()
    {
        station::CreateOptions o;
        o.empty = true;
        return o;
    }

    // "Review &Events", and the window it opened (null when none).
    frmReviewEvents* open()
    {
        // trigger() runs the connected slots before it returns, so the window can be asked for at
        // once.
        form->findChild<QAction*>(QStringLiteral("mnuReviewEvents"))->trigger();
        return window();
    }
    frmReviewEvents* window() const
    {
        ReviewCommands* commands = reviewCommandsOf(*form);
        return commands ? commands->reviewEvents() : nullptr;
    }
    // Dereferences the window without a check, as the other accessors do, so open() must have
    // returned non-null before.
    QTreeView& list() const { return *window()->list(); }
    QString range() const { return window()->findChild<QLabel*>(QStringLiteral("txtEventCount"))->text(); }
    QSlider& slider() const { return *window()->findChild<QSlider*>(QStringLiteral("Slider1")); }
    int rows() const { return window()->model()->rowCount(); }
    QStringList shown(int row) const
    {
        QStringList texts;
        const QAbstractItemModel* m = list().model();
        for (int c = 0; c < 5; ++c)
            texts << m->index(row, c).data().toString();
        return texts;
    }
    // The first and last event numbers (1-based positions) on the page.
    std::pair<int, int> page() const { return {window()->firstRow(), window()->firstRow() + rows() - 1}; }

    // Runs a statement on the station's database.
    void sql(const QString& statement) const
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(station::databaseFile(dir).toUtf8().constData(), &db), SQLITE_OK);
        char* error = nullptr;
        const int rc = sqlite3_exec(db, statement.toUtf8().constData(), nullptr, nullptr, &error);
        // The message is copied and everything released before the result is checked, because a
        // failing ASSERT returns at once.
        const std::string message = error ? error : "";
        sqlite3_free(error);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK) << message;
    }

    // The rows the list must show for history positions first..last, read
    // from the station's file with its own statement and formatted here.
    QList<QStringList> expectedRows(int first, int last) const
    {
        QList<QStringList> out;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(station::databaseFile(dir).toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            return out;
        sqlite3_stmt* st = nullptr;
        // Positions are counted in the order of BVEventID. The inner join drops an event whose
        // code is not in EventCodes, so a test has to use codes that the table lists.
        sqlite3_prepare_v2(db,
                           "select b.RackID, b.CardID, b.ZoneNumber, b.EventDate, b.HundredthSecond, b.SparkCount, "
                           "c.Description from BVEvent b join EventCodes c on c.EventCodeID = b.EventCode "
                           "order by b.BVEventID limit ?1 offset ?2",
                           -1, &st, nullptr);
        // Positions start at 1 and both ends count: 36 to 60 becomes a limit of 25 and an offset
        // of 35.
        sqlite3_bind_int(st, 1, last - first + 1);
        sqlite3_bind_int(st, 2, first - 1);
        CBrandvaleServer& bvs = *form->bvs();
        while (sqlite3_step(st) == SQLITE_ROW) {
            const int card = sqlite3_column_int(st, 0) * 6 + sqlite3_column_int(st, 1);
            QString zone;
            // Card 0 has to be handled first, since the pair formula would give "-1 & 0" for it.
            if (card == 0)
                zone = QStringLiteral("N/A");
            else if (sqlite3_column_type(st, 2) == SQLITE_NULL)
                zone = QStringLiteral("%1 & %2").arg(2 * card - 1).arg(2 * card);
            else
                zone = QStringLiteral("%1 - %2").arg(sqlite3_column_int(st, 2)).arg(bvs.DecryptText(bvs.GetZoneName(sqlite3_column_int(st, 2))));
            const QDateTime when = QDateTime::fromString(
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 3))), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            // A NULL column reads as 0 here, so missing sparks give an empty text, and missing
            // hundredths below give "00".
            const int sparks = sqlite3_column_int(st, 5);
            out << QStringList{card == 0 ? QStringLiteral("Sum") : QString::number(card), zone,
                               QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 6))),
                               when.toString(QStringLiteral("MM/dd/yyyy HH:mm:ss")) + QStringLiteral(":")
                                   + QString::number(sqlite3_column_int(st, 4)).rightJustified(2, QLatin1Char('0')),
                               sparks > 0 ? QString::number(sparks) : QString()};
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        return out;
    }
    QList<QStringList> shownRows() const
    {
        QList<QStringList> out;
        for (int r = 0; r < rows(); ++r)
            out << shown(r);
        return out;
    }

    // Set by startOn; sql() and expectedRows() find the database file through it, so neither works
    // before a station has been started.
    QString dir;
};

} // namespace tarn::testing
