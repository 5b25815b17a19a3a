#pragma once
// A main window on a station made by the station tool with chosen events,
// and the report wizard driven through its controls: printers print to PDF
// files, save dialogs and the desktop's programs are recording fakes.
#include "data/CBVDatabase.h"
#include "data/CBrandvaleServer.h"
#include "reports/ReportModel.h"
#include "reports/frmEventFilter.h"
#include "windows/frmLoadingEvents.h"
#include "reports/frmReport.h"
#include "reports/frmViewReport.h"
#include "shell/tests/PrintFixture.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <sqlite3.h>

namespace tarn::testing {

// The first event of the stations the report tests make.
inline const QDateTime t1(QDate(2011, 6, 1), QTime(8, 0, 0));

// The moment the fake clock shows: 6/14/2011 10:08:03.
inline QDateTime fixtureNow()
{
    return QDateTime(QDate(2011, 6, 14), QTime(10, 8, 3));
}

inline station::NewEvent at(const char* code, std::optional<int> zone, const QDateTime& when, int sparks = 0,
                            int hundredths = 0)
{
    station::NewEvent e;
    e.code = QString::fromLatin1(code);
    e.zone = zone;
    e.when = when;
    e.sparks = sparks;
    e.hundredths = hundredths;
    return e;
}

inline station::NewEvent cardEvent(const char* code, int rack, int card, const QDateTime& when)
{
    station::NewEvent e;
    e.code = QString::fromLatin1(code);
    e.rack = rack;
    e.card = card;
    e.when = when;
    return e;
}

class ReportFixture : public PrintFixture {
protected:
    ReportFixture()
    {
        printers.pagedOutput = [this](const QString& printer, int copies) {
            const QString file = pdfFolder() + QStringLiteral("/%1-%2.pdf").arg(printer).arg(printers.jobs.size());
            pdfs.append(file);
            return QtPageJob::toPdf(file, copies);
        };
    }
    ~ReportFixture() override
    {
        settle();
    }

    // Station "r" (24 zones, no events but `events`) as the profile in use,
    // and the main window started.
    RecordingForm& begin(const std::vector<station::NewEvent>& events, station::CreateOptions o = emptyStation())
    {
        dir = station(QStringLiteral("r"), o);
        for (const station::NewEvent& e : events)
            station::appendEvent(dir, e);
        addProfile(QStringLiteral("North Mill"), dir);
        useProfile(1);
        RecordingForm& f = start();
        prompt.clear();
        return f;
    }
    static station::CreateOptions emptyStation()
    {
        station::CreateOptions o;
        o.empty = true;
        return o;
    }
    void sql(const QString& statement) const
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(station::databaseFile(dir).toUtf8().constData(), &db), SQLITE_OK);
        char* error = nullptr;
        const int rc = sqlite3_exec(db, statement.toUtf8().constData(), nullptr, nullptr, &error);
        const std::string message = error ? error : "";
        sqlite3_free(error);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK) << message;
    }
    QString maskTable() const { return form->database().MaskTableName; }

    // Deletes the windows closed so far.
    static void settle()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void click(QWidget* window, const char* name)
    {
        auto* button = window->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        button->click();
    }

    frmReport* zonePage() const { return form->findChild<frmReport*>(); }
    frmEventFilter* eventPage() const { return form->findChild<frmEventFilter*>(); }
    frmViewReport* view() const { return form->findChild<frmViewReport*>(); }
    QListWidget* zoneList() const { return zonePage()->findChild<QListWidget*>(QStringLiteral("lstZoneList")); }
    QListWidget* eventList() const { return eventPage()->findChild<QListWidget*>(QStringLiteral("lstEventList")); }
    // The zone page's entry of a zone (-1: the summation controller).
    QListWidgetItem* zoneItem(int zone) const
    {
        for (int i = 0; i < zoneList()->count(); ++i)
            if (zoneList()->item(i)->data(Qt::UserRole).toInt() == zone)
                return zoneList()->item(i);
        ADD_FAILURE() << "no zone " << zone;
        return nullptr;
    }
    QDateTimeEdit* picker(const char* name) const { return zonePage()->findChild<QDateTimeEdit*>(QString::fromLatin1(name)); }

    // "&Create a Report" from the menu.
    frmReport* openWizard()
    {
        form->findChild<QAction*>(QStringLiteral("mnuCreateReport"))->trigger();
        return zonePage();
    }
    // The wizard through to the report view with every zone and the mask's
    // event types.
    frmViewReport* openReport()
    {
        if (!openWizard())
            return nullptr;
        click(zonePage(), "btnContinue");
        if (!eventPage())
            return nullptr;
        click(eventPage(), "btnContinue");
        return view();
    }

    QStringList rowTexts(int row) const
    {
        QStringList t;
        for (int c = 0; c < ReportModel::Columns; ++c)
            t << view()->model()->index(row, c).data().toString();
        return t;
    }
    QString label(QWidget* window, const char* name) const
    {
        return window->findChild<QLabel*>(QString::fromLatin1(name))->text();
    }

    // Presses Cancel of the progress window as soon as one shows.
    void cancelProgressWhenShown()
    {
        auto* timer = new QTimer(form.get());
        timer->setInterval(0);
        QObject::connect(timer, &QTimer::timeout, timer, [this, timer] {
            for (auto* progress : form->findChildren<frmLoadingEvents*>()) {
                // (not the wait for the station, which has a window of its own)
                if (progress->isVisible() && progress->objectName() != QLatin1String("StationWait")) {
                    progress->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
                    timer->deleteLater();
                    timer->stop();
                    return;
                }
            }
        });
        timer->start();
    }
};

} // namespace tarn::testing
