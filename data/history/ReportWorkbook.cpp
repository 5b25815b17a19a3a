#include "data/history/ReportWorkbook.h"
#include "data/EventRecord.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <xlsxwriter.h>

namespace tarn::history {

namespace {

[[noreturn]] void libraryFailure(lxw_error e)
{
    throw Failure(long(e), QString::fromUtf8(lxw_strerror(e)));
}

void check(lxw_error e)
{
    if (e != LXW_NO_ERROR)
        libraryFailure(e);
}

QString columnLetters(int column) // 1-based
{
    QString s;
    for (; column > 0; column = (column - 1) / 26)
        s.prepend(QLatin1Char(char('A' + (column - 1) % 26)));
    return s;
}

// Chart geometry: points to the library's pixels (96 per inch) and its
// default chart of 480 x 288 pixels.
constexpr double PixelsPerPoint = 96.0 / 72.0;
int pixels(double points) { return int(std::lround(points * PixelsPerPoint)); }

// The date cells: a spreadsheet date (days since 1899-12-30, the day's
// fraction the time) shown as the report shows it, hundredths included, so
// that the column sorts and filters as dates. Dates before 1 March 1900,
// where spreadsheet programs disagree about the calendar, stay text.
const char* const DateFormat = "mm/dd/yyyy hh:mm:ss.00";
constexpr qint64 FirstSerialSeconds = -2203891200; // 1900-03-01 00:00:00
double spreadsheetDate(qint64 naiveSecs, int hundredth)
{
    return 25569.0 + double(naiveSecs) / 86400.0 + double(hundredth) / 8640000.0;
}

// Column widths in characters: the longest text, a margin on each side,
// and at least `least` (the date column holds what its format shows).
constexpr double ColumnMargin = 2;
constexpr double LeastWidths[5] = {6, 8, 10, 23, 7};

// The output under its temporary name, made anew for this user alone
// (0600) before the library writes into it, so the workbook is never
// readable by others, not even while it is written.
void createPrivateFile(const QString& part)
{
    const QByteArray name = QFile::encodeName(part);
    ::unlink(name.constData());
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw Failure(errno, QCoreApplication::translate("ReportWorkbook", "The workbook cannot be written as %1: %2").arg(part, QString::fromLocal8Bit(std::strerror(errno))));
    ::close(fd);
}

// Closes the workbook (which compresses and writes the whole file) on a
// thread of its own while the caller's progress callback keeps the window
// answering; `cancelled` tells whether the cancel flag was set before the
// file was done.
lxw_error closeWhileAnswering(lxw_workbook* book, const JobControl& control, qint64 total, bool& cancelled)
{
    // Every row is in: the window shows 100 % and may still be cancelled.
    if (control.progress)
        control.progress(total, total);
    cancelled = control.cancelled();
    std::mutex m;
    std::condition_variable cv;
    bool closed = false;
    lxw_error result = LXW_NO_ERROR;
    std::thread closer([&] {
        const lxw_error e = workbook_close(book);
        const std::lock_guard<std::mutex> lock(m);
        result = e;
        closed = true;
        cv.notify_one();
    });
    std::unique_lock<std::mutex> lock(m);
    while (!closed) {
        cv.wait_for(lock, std::chrono::milliseconds(std::max(control.intervalMs, 5)));
        if (closed)
            break;
        lock.unlock();
        if (control.progress)
            control.progress(total, total);
        cancelled = cancelled || control.cancelled();
        lock.lock();
    }
    lock.unlock();
    closer.join();
    cancelled = cancelled || control.cancelled();
    return result;
}

struct Workbook {
    lxw_workbook* book = nullptr;
    ~Workbook()
    {
        // A workbook not closed on purpose is closed here so the library
        // frees its temporary files; the output is removed by the caller.
        if (book)
            workbook_close(book);
    }
};

} // namespace

void ZoneCounters::count(const ReportRow& row)
{
    int index = row.zoneNumber == -1 ? 0 : row.zoneNumber;
    if (index < 0 || index > 96)
        throw Failure(err::SubscriptRange, QCoreApplication::translate("ReportWorkbook", "Subscript out of range"));
    const int value = HexToDecimal(row.code);
    if (value == 1)
        ++alarms[size_t(index)];
    if (value == 2)
        ++secondAlarms[size_t(index)];
    if (event::inNarrowTroubleRange(value))
        ++troubles[size_t(index)];
    if ((value == 18 || value == 20 || value == 21) && !row.sparks.isEmpty())
        sparks[size_t(index)] += qint32(row.sparkCount);
}

QList<int> selectedZones(const QString& zoneFilter, int zoneCount)
{
    QString rest = zoneFilter;
    if (rest.startsWith(QLatin1String("-1,")))
        rest = rest.mid(3);
    QList<int> zones;
    for (int k = 0; k < zoneCount; ++k) {
        const qsizetype comma = rest.indexOf(QLatin1Char(','));
        const QString piece = comma < 0 ? rest : rest.left(comma);
        rest = comma < 0 ? QString() : rest.mid(comma + 1);
        bool ok = false;
        const int z = piece.toInt(&ok);
        if (!ok)
            throw Failure(err::TypeMismatch, QCoreApplication::translate("ReportWorkbook", "Type mismatch"));
        zones << z;
    }
    return zones;
}

QString seriesReferenceR1C1(int sheetRow, int zones)
{
    return QStringLiteral("=Sheet2!R%1C2:R%1C%2").arg(sheetRow).arg(zones + 1);
}

QString seriesReferenceA1(int sheetRow, int zones)
{
    return QStringLiteral("=Sheet2!$B$%1:$%2$%1").arg(sheetRow).arg(columnLetters(zones + 1));
}

JobOutcome writeReportWorkbook(const QString& path, ReportRowFormatter& rows, const WorkbookChoices& choices,
                               const JobControl& control)
{
    JobOutcome outcome;
    const QString part = path + QStringLiteral(".part");
    const qint64 total = rows.report().RecordCount();
    Pacer pacer(control, total);
    Workbook wb;
    try {
        const QList<int> zones = selectedZones(choices.zoneFilter, choices.zoneCount);
        for (int z : zones)
            if (z < 0 || z > 96)
                throw Failure(err::SubscriptRange, QCoreApplication::translate("ReportWorkbook", "Subscript out of range"));

        createPrivateFile(part);
        const QByteArray partName = QFile::encodeName(part);
        // The library's temporary files go beside the output, not into a
        // folder shared with other users.
        const QByteArray scratch = QFile::encodeName(QFileInfo(part).absolutePath());
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        options.tmpdir = const_cast<char*>(scratch.constData());
        wb.book = workbook_new_opt(partName.constData(), &options);
        if (!wb.book)
            libraryFailure(LXW_ERROR_MEMORY_MALLOC_FAILED);
        lxw_worksheet* sheet1 = workbook_add_worksheet(wb.book, "Sheet1");
        lxw_worksheet* sheet2 = workbook_add_worksheet(wb.book, "Sheet2");
        lxw_format* bold = workbook_add_format(wb.book);
        format_set_bold(bold);
        lxw_format* date = workbook_add_format(wb.book);
        format_set_num_format(date, DateFormat);
        format_set_align(date, LXW_ALIGN_LEFT);
        // Card numbers centred, so that a number ending at the right edge of
        // its column never reads as one with the zone text beside it.
        lxw_format* card = workbook_add_format(wb.book);
        format_set_align(card, LXW_ALIGN_CENTER);
        lxw_format* cardTitle = workbook_add_format(wb.book);
        format_set_bold(cardTitle);
        format_set_align(cardTitle, LXW_ALIGN_CENTER);

        // A text that is a plain whole number goes in as a number, as the
        // spreadsheet program takes a typed value.
        auto put = [](lxw_worksheet* sheet, lxw_row_t r, lxw_col_t c, const QString& text, lxw_format* f) {
            if (text.isEmpty())
                return;
            bool isNumber = false;
            const qint64 n = text.toLongLong(&isNumber);
            if (isNumber && !text.startsWith(QLatin1Char('+')) && !text.startsWith(QLatin1Char(' ')))
                check(worksheet_write_number(sheet, r, c, double(n), f));
            else
                check(worksheet_write_string(sheet, r, c, text.toUtf8().constData(), f));
        };

        const QStringList titles{QCoreApplication::translate("ReportWorkbook", "Card"), QCoreApplication::translate("ReportWorkbook", "Zone"), QCoreApplication::translate("ReportWorkbook", "Event Description"),
                                 QStringLiteral("            Date/Time"), QCoreApplication::translate("ReportWorkbook", "Sparks")};
        std::array<qsizetype, 5> widest{};
        for (int c = 0; c < 5; ++c) {
            put(sheet1, 0, lxw_col_t(c), titles[c], c == 0 ? cardTitle : bold);
            widest[size_t(c)] = titles[c].size();
        }

        ZoneCounters counters;
        qint64 row = 0;
        for (; row < total; ++row) {
            const ReportRow r = rows.format(int(row));
            counters.count(r);
            if (pacer.tick(row)) {
                outcome.kind = JobOutcome::Kind::Cancelled;
                outcome.rows = row;
                workbook_close(wb.book);
                wb.book = nullptr;
                QFile::remove(part);
                return outcome;
            }
            const QString cells[5] = {r.card, r.zoneText, r.description, r.dateText, r.sparks};
            const lxw_row_t sheetRow = lxw_row_t(row + 1);
            for (int c = 0; c < 5; ++c) {
                if (c == 3 && r.when >= FirstSerialSeconds)
                    check(worksheet_write_number(sheet1, sheetRow, 3, spreadsheetDate(r.when, r.hundredth), date));
                else
                    put(sheet1, sheetRow, lxw_col_t(c), cells[c], c == 0 ? card : nullptr);
                widest[size_t(c)] = std::max(widest[size_t(c)], cells[c].size());
            }
        }
        for (int c = 0; c < 5; ++c) {
            const double width = std::max(LeastWidths[c], double(widest[size_t(c)]) + 2 * ColumnMargin);
            check(worksheet_set_column(sheet1, lxw_col_t(c), lxw_col_t(c), std::min(255.0, width), nullptr));
        }

        // Sheet2, row by row (the sheet is streamed).
        const int n = int(zones.size());
        const QString rowTitles[5] = {QString(), QCoreApplication::translate("ReportWorkbook", "Alarms"), QCoreApplication::translate("ReportWorkbook", "2nd Alarms"),
                                      QCoreApplication::translate("ReportWorkbook", "Troubles"), QCoreApplication::translate("ReportWorkbook", "Sparks")};
        const std::array<qint32, 97>* counts[5] = {nullptr, &counters.alarms, &counters.secondAlarms,
                                                   &counters.troubles, &counters.sparks};
        for (int r = 0; r < 5; ++r) {
            put(sheet2, lxw_row_t(r), 0, rowTitles[r], bold);
            for (int k = 0; k < n; ++k) {
                if (r == 0)
                    put(sheet2, 0, lxw_col_t(k + 1), QCoreApplication::translate("ReportWorkbook", "Zone ") + QString::number(zones[k]), bold);
                else
                    check(worksheet_write_number(sheet2, lxw_row_t(r), lxw_col_t(k + 1), (*counts[r])[size_t(zones[k])], nullptr));
            }
        }

        if (n >= 1) {
            const QByteArray categories = seriesReferenceA1(1, n).toUtf8();
            const int width = pixels(225 + 25 * n);
            struct Chart {
                double top;
                QString title;
                bool boldTitle;
                std::vector<std::pair<const char*, int>> series;
            };
            const Chart charts[2] = {
                {80, QCoreApplication::translate("ReportWorkbook", "Alarm/Troubles Report Data ") + choices.dateText, false, {{"Alarms", 2}, {"2nd Alarms", 3}, {"Troubles", 4}}},
                {425, QCoreApplication::translate("ReportWorkbook", "Sparks Report Data ") + choices.dateText, true, {{"Sparks", 5}}}};
            for (const Chart& c : charts) {
                lxw_chart* chart = workbook_add_chart(wb.book, LXW_CHART_COLUMN);
                for (const auto& [name, sheetRow] : c.series) {
                    const QByteArray values = seriesReferenceA1(sheetRow, n).toUtf8();
                    lxw_chart_series* s = chart_add_series(chart, categories.constData(), values.constData());
                    if (!s)
                        libraryFailure(LXW_ERROR_MEMORY_MALLOC_FAILED);
                    chart_series_set_name(s, name);
                }
                chart_set_table(chart);
                chart_set_table_grid(chart, LXW_TRUE, LXW_TRUE, LXW_TRUE, LXW_TRUE);
                const QByteArray title = c.title.toUtf8();
                chart_title_set_name(chart, title.constData());
                if (c.boldTitle) {
                    lxw_chart_font font{};
                    font.bold = LXW_TRUE;
                    chart_title_set_name_font(chart, &font);
                }
                lxw_chart_options place{};
                place.x_offset = pixels(70);
                place.y_offset = pixels(c.top);
                place.x_scale = width / 480.0;
                place.y_scale = pixels(300) / 288.0;
                check(worksheet_insert_chart_opt(sheet2, 0, 0, chart, &place));
            }
        }

        // Writing the file itself takes a while for a big report: Cancel
        // keeps working until it is complete.
        lxw_workbook* book = wb.book;
        wb.book = nullptr;
        bool cancelled = false;
        const lxw_error closed = closeWhileAnswering(book, control, total, cancelled);
        if (cancelled) {
            QFile::remove(part);
            outcome.kind = JobOutcome::Kind::Cancelled;
            outcome.rows = row;
            return outcome;
        }
        check(closed);
        QFile::remove(path);
        if (!QFile::rename(part, path))
            throw Failure(EACCES, QCoreApplication::translate("ReportWorkbook", "The workbook could not be put in place as %1").arg(path));
        outcome.rows = row;
        pacer.finish(row);
    } catch (const Failure& f) {
        if (wb.book) {
            workbook_close(wb.book);
            wb.book = nullptr;
        }
        QFile::remove(part);
        outcome.kind = JobOutcome::Kind::Failed;
        outcome.failure = f;
    }
    return outcome;
}

} // namespace tarn::history
