#pragma once
// One station in use, driven through the real poll: events appended to the
// station reach the event pipeline and the current events window by a tick
// of the facade.
#include "shell/tests/ShellFixture.h"
#include "data/CBVDatabase.h"
#include "data/CBrandvaleServer.h"
#include "live/frmCurrentEvents.h"
#include "live/CurrentEventsModel.h"
#include "live/tests/EventListAccess.h"
#include "watch/EventPipeline.h"

#include <QTreeView>
#include <sqlite3.h>

namespace tarn::testing {

class LiveFixture : public ShellFixture {
protected:
    // Creates station "a" (24 zones; zones 4, 9, 16 and 21 have no name) and
    // makes it the profile in use.
    void makeStation(station::CreateOptions options = {})
    {
        dir = station("a", options);
        addProfile("Mill A", dir);
        useProfile(1);
    }
    RecordingForm& begin(bool sounds = false, bool livePrint = false)
    {
        setSetting("Sounds", "Enabled", sounds ? "True" : "False");
        setSetting("LivePrint", "Enabled", livePrint ? "True" : "False");
        RecordingForm& f = start();
        EXPECT_TRUE(prompt.shown.isEmpty()) << prompt.texts().join("|").toStdString();
        return f;
    }
    frmCurrentEvents& window() const { return *form->currentEvents(); }
    const EventPipeline& pipeline() const { return form->eventPipeline(); }
    QTreeView& list() const { return *window().list(); }
    int rows() const { return rowCount(list()); }
    QStringList panels() const
    {
        QStringList p;
        for (int i = 1; i <= 4; ++i)
            p << form->panelText(i);
        return p;
    }
    QList<int> panelPictures() const
    {
        QList<int> p;
        for (int i = 1; i <= 4; ++i)
            p << form->panelPicture(i);
        return p;
    }
    // Runs a statement on the station's database.
    void sql(const char* statement) const
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(station::databaseFile(dir).toUtf8().constData(), &db), SQLITE_OK);
        char* error = nullptr;
        const int rc = sqlite3_exec(db, statement, nullptr, nullptr, &error);
        const std::string message = error ? error : "";
        sqlite3_free(error);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK) << message;
    }

    QString dir;
};

} // namespace tarn::testing
