// The report view's outputs: the text file, the printout and the
// spreadsheet workbook.
#include "data/CBVDatabase.h"
#include "data/history/ReportPrint.h"
#include "data/history/ReportText.h"
#include "data/history/ReportWorkbook.h"
#include "platform/ProgramPaths.h"
#include "platform/Clock.h"
#include "platform/DocumentOpener.h"
#include "platform/Failure.h"
#include "platform/PlatformServices.h"
#include "platform/Printing.h"
#include "platform/Prompt.h"
#include "platform/SaveFileDialog.h"
#include "reports/frmEventFilter.h"
#include "windows/frmLoadingEvents.h"
#include "reports/frmReport.h"
#include "reports/frmSelectPrinter.h"
#include "reports/frmViewReport.h"
#include "windows/MainWindow.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPainter>

namespace tarn {

namespace {

// A Failure with this number ends a printout without an error box.
constexpr long PrintCancelled = 32755;
const QString WorkbookType = QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");

// Takes the time from the platform's clock when it has one, otherwise from the system, so file
// names and dates follow the same clock.
QDateTime now(const MainWindow& main)
{
    return main.platform().clock ? main.platform().clock->now() : QDateTime::currentDateTime();
}

// A file name of the profile's name: characters a file name cannot hold
// become "_".
QString fileNamePart(QString name)
{
    for (QChar& c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 32 || c == QLatin1Char(':'))
            c = QLatin1Char('_');
    // Trimming comes after the replacements, so the tests below see the final text. "Zone 3/4"
    // becomes "Zone 3_4". A name that is empty or starts with a dot gets "Report" in front, as
    // ".night" becomes "Report.night", which also keeps the file from being hidden on Unix
    // systems.
    name = name.trimmed();
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        name.prepend(QStringLiteral("Report"));
    return name;
}

} // namespace

// ---- "&Save Report" ------------------------------------------------------------------------

void frmViewReport::btnSave_Click()
{
    if (m_busy)
        return;
    try {
        PlatformServices& platform = m_main.platform();
        if (!platform.saveFiles)
            throw Failure(err::ObjectNotSet, tr("Object variable or With block variable not set"));
        const QString folder = reportsFolder(platform);
        QDir().mkpath(folder);
        SaveFileRequest request;
        request.title = tr("Save Report to a File");
        request.filter = tr("Text File (*.txt)|*.txt");
        request.defaultSuffix = QStringLiteral("txt");
        request.folder = folder;
        request.proposedName = history::reportFileName(now(m_main));
        const std::optional<QString> chosen = platform.saveFiles->saveFile(request);
        if (!chosen || chosen->isEmpty())
            return;
        if (!m_report || !m_rows)
            throw Failure(err::ObjectNotSet, tr("Object variable or With block variable not set"));
        QString path = *chosen;
        if (QFileInfo(path).suffix().isEmpty())
            path += QStringLiteral(".txt");
        const history::JobOutcome outcome = history::writeReportText(path, *m_rows, m_header);
        if (outcome.failed()) {
            // The writer leaves no partial file and an older file as it was.
            showBox(tr("There was an Error Saving the Report!"), outcome.failure->number(),
                    outcome.failure->description());
        }
    } catch (const Failure& f) {
        showBox(tr("There was an Error Saving the Report!"), f.number(), f.description());
    }
}

// ---- "&Print Report" ------------------------------------------------------------------------

void frmViewReport::btnPrintReport_Click()
{
    if (m_busy)
        return;
    // One printer window serves the view: while it is open, another click brings it to the front
    // and makes no second one.
    if (m_selectPrinter) {
        m_selectPrinter->raise();
        m_selectPrinter->activateWindow();
        return;
    }
    auto* chooser = new frmSelectPrinter(m_main);
    m_selectPrinter = chooser;
    chooser->setReportView(this);
    chooser->Form_Load();
    chooser->show();
    chooser->raise();
    chooser->activateWindow();
}

void frmViewReport::PrintReport(frmSelectPrinter* chooser)
{
    if (m_busy || !m_report || !m_rows)
        return;
    m_busy = true;
    struct NotBusy {
        bool& busy;
        ~NotBusy() { busy = false; }
    } notBusy{m_busy};
    QPointer<frmSelectPrinter> window(chooser);
    std::unique_ptr<PageJob> job;
    try {
        Printers* printers = m_main.platform().printers;
        if (!printers)
            throw Failure(err::PrinterError, tr("Printer error"));
        job = printers->beginPages(printers->current(), std::max(printers->copies, 1));
        if (window)
            window->showPrinting(1);
        history::JobControl control;
        control.cancel = &PrintCancel;
        control.progress = [&window](qint64 page, qint64) {
            if (window)
                window->showPrinting(int(page));
            frmLoadingEvents::processPendingEvents();
        };
        const history::JobOutcome outcome = history::renderReport(job->painter(), job->device(), *m_rows, m_header, control);
        if (outcome.cancelledByUser()) {
            // A cancelled printout is discarded whole: a printer queue gets
            // the document only when it ends, so ending it here would still
            // print every page painted before Cancel was pressed.
            PrintCancel = false;
            job->abort();
            if (window)
                window->hidePrinting();
            return;
        }
        if (outcome.failed())
            throw *outcome.failure;
        job->end();
        if (window)
            window->hidePrinting();
    } catch (const Failure& f) {
        // A document that failed part-way is discarded, not printed in part.
        if (job)
            job->abort();
        if (f.number() != PrintCancelled)
            showBox(tr("There was an Error Printing the Report!"), f.number(), f.description());
    }
}

// ---- "&Export to Excel" ----------------------------------------------------------------------

void frmViewReport::btnExcel_Click()
{
    if (m_busy)
        return;
    m_busy = true;
    // Holds the flag for the whole of exportWorkbook and clears it on every way out.
    struct NotBusy {
        bool& busy;
        ~NotBusy() { busy = false; }
    } notBusy{m_busy};
    exportWorkbook();
}

// The workbook goes to a new file in the user's own spreadsheet folder
// (0700; the file 0600), named after the profile and the moment, and is
// handed to the desktop's spreadsheet program. A cancel or a failure leaves
// no file.
void frmViewReport::exportWorkbook()
{
    try {
        if (!m_report || !m_rows || !m_zonePage)
            throw Failure(err::ObjectNotSet, tr("Object variable or With block variable not set"));
        const QDateTime moment = now(m_main);
        const QString folder = spreadsheetFolder(m_main.platform());
        makePrivateFolder(folder);
        const QString base = folder + QLatin1Char('/') + fileNamePart(m_header.profileName)
            + moment.toString(QStringLiteral("_yyyy-MM-dd_HH-mm-ss"));
        QString path = base + QStringLiteral(".xlsx");
        for (int n = 2; QFileInfo::exists(path) || QFileInfo::exists(path + QStringLiteral(".part")); ++n)
            path = base + QStringLiteral("_%1.xlsx").arg(n);

        auto* progress = new frmLoadingEvents(m_main, &Cancel);
        progress->setAttribute(Qt::WA_DeleteOnClose);
        m_progress = progress;
        progress->setLabel(tr("Exporting to Excel... Please Wait!\nNote: Chart Data on Sheet 2."));
        progress->setCaption(tr("Export to Excel"));
        progress->Form_Load();
        progress->show();
        progress->setMaximum(m_report->RecordCount());
        Cancel = false;

        history::WorkbookChoices choices;
        choices.zoneFilter = m_zonePage->ZoneFilter;
        choices.zoneCount = m_zonePage->ZoneCount;
        choices.dateText = QLocale::system().toString(moment.date(), QLocale::ShortFormat);
        history::JobControl control;
        control.cancel = &Cancel;
        control.progress = [this](qint64 done, qint64) {
            if (m_progress)
                m_progress->setValue(done);
            frmLoadingEvents::processPendingEvents();
        };
        const history::JobOutcome outcome = history::writeReportWorkbook(path, *m_rows, choices, control);
        if (m_progress)
            m_progress->finish();
        if (outcome.cancelledByUser())
            return;
        if (outcome.failed()) {
            showBox(tr("There was an Error Exporting to Excel!"), outcome.failure->number(),
                    outcome.failure->description());
            return;
        }
        m_lastWorkbook = path;
        DocumentOpener* documents = m_main.platform().documents;
        if (!documents || !documents->hasProgramFor(WorkbookType) || !documents->open(path)) {
            m_main.platform().prompt->message(tr("You do not have Microsoft Excel installed on this machine!")
                                                  + tr("\r\nThe workbook was saved as ") + path,
                                              MsgIcon::Exclamation, MsgButtons::Ok, QString());
        }
    } catch (const Failure& f) {
        if (m_progress)
            m_progress->finish();
        showBox(tr("There was an Error Exporting to Excel!"), f.number(), f.description());
    }
}

} // namespace tarn
