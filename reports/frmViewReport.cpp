#include "reports/frmViewReport.h"
#include "data/CBVDatabase.h"
#include "data/CBrandvaleServer.h"
#include "data/history/ReportPrint.h"
#include "data/history/ReportRow.h"
#include "platform/Failure.h"
#include "platform/PlatformServices.h"
#include "platform/Printing.h"
#include "platform/Prompt.h"
#include "platform/SettingsStore.h"
#include "platform/StoredValues.h"
#include "reports/ReportModel.h"
#include "reports/frmEventFilter.h"
#include "windows/frmLoadingEvents.h"
#include "reports/frmReport.h"
#include "reports/frmSelectPrinter.h"
#include "windows/EventRowDelegate.h"
#include "windows/HelpKey.h"
#include "windows/ListPopup.h"
#include "windows/MainWindow.h"
#include "windows/ShellState.h"
#include "windows/StoredPlacement.h"
#include "windows/Twips.h"

#include <QCoreApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeView>

namespace tarn {

namespace {

// Keys and defaults run in parallel: left, top, width, height. savePosition writes by the same
// indexes, so the order must stay the same in both arrays and there. Values are in twips, 1440 to
// the inch.
const char* const PositionKeys[] = {"CreateReportLeft", "CreateReportTop", "CreateReportWidth", "CreateReportHeight"};
constexpr double PositionDefaults[] = {0, 0, 9585, 5985};
constexpr double MinimumWidth = 9555, MinimumHeight = 5985;

// A column's width in twips is (inner width - 9399) * factor + base. The factors add up to 1, so
// the columns together take up exactly what the window gains or loses in width.
struct ColumnRule {
    double factor, base;
};
constexpr ColumnRule ColumnRules[ReportModel::Columns] = {{0.062, 555}, {0.318, 2850}, {0.329, 2950}, {0.218, 1950}, {0.073, 650}};
// Widths when the columns are added.
constexpr double FirstWidths[ReportModel::Columns] = {555, 2850, 2750, 2105, 675};

// A picker's moment as the report query takes it: month/day/year
// hour:minute:second, plain numbers.
QString momentText(const QDateTime& when)
{
    // Built from the separate numbers rather than a date format, so the computer's regional
    // settings have no effect. There are no leading zeros: seven minutes past two in the afternoon
    // becomes 14:7:0.
    const QDate d = when.date();
    const QTime t = when.time();
    return QStringLiteral("%1/%2/%3 %4:%5:%6")
        .arg(d.month())
        .arg(d.day())
        .arg(d.year())
        .arg(t.hour())
        .arg(t.minute())
        .arg(t.second());
}

} // namespace

QString reportErrorText(const QString& title, long number, const QString& description)
{
    return title + QCoreApplication::translate("tarn::frmViewReport", "\r\nError# ") + QString::number(number) + QStringLiteral("  ") + description;
}

frmViewReport::frmViewReport(MainWindow& main, frmReport& zonePage) : m_main(main), m_zonePage(&zonePage)
{
    setObjectName(QStringLiteral("frmViewReport"));
    setWindowTitle(tr("View Report"));
    setAttribute(Qt::WA_DeleteOnClose);

    auto* client = new QWidget;
    client->setObjectName(QStringLiteral("ViewReportClient"));
    m_model = new ReportModel(this);
    lvwEventReport = new QTreeView(client);
    lvwEventReport->setObjectName(QStringLiteral("lvwEventReport"));
    lvwEventReport->setModel(m_model);
    lvwEventReport->setRootIsDecorated(false);
    lvwEventReport->setItemDelegate(new EventRowDelegate(lvwEventReport));
    lvwEventReport->setItemsExpandable(false);
    lvwEventReport->setUniformRowHeights(true);
    lvwEventReport->setSortingEnabled(false);
    lvwEventReport->setAllColumnsShowFocus(true);
    lvwEventReport->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvwEventReport->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvwEventReport->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvwEventReport->header()->setSectionsMovable(false);
    lvwEventReport->header()->setStretchLastSection(false);
    lvwEventReport->header()->setSectionsClickable(true);
    lvwEventReport->viewport()->installEventFilter(this);
    ListPopup::attach(*lvwEventReport, m_main, QStringLiteral("ViewReport"));
    QFont arial(QStringLiteral("Arial"));
    lvwEventReport->setFont(arial);
    // A column click sorts by that column's text, ascending.
    connect(lvwEventReport->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        m_model->sort(column, Qt::AscendingOrder);
        lvwEventReport->header()->setSortIndicatorShown(true);
        lvwEventReport->header()->setSortIndicator(column, Qt::AscendingOrder);
    });

    txtTotalCount = new QLabel(client);
    txtTotalCount->setObjectName(QStringLiteral("txtTotalCount"));
    Frame1 = new QFrame(client);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    auto button = [this](const char* name, const char* caption) {
        auto* b = new QPushButton(QString::fromUtf8(caption), Frame1);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    btnExcel = button("btnExcel", "&Export to Excel");
    btnSave = button("btnSave", "&Save Report");
    btnPrintReport = button("btnPrintReport", "&Print Report");
    btnClose = button("btnClose", "Close");
    btnHelp = button("btnHelp", "&Help");
    auto* buttons = new QHBoxLayout(Frame1);
    buttons->setContentsMargins(0, 0, 0, 0);
    for (QPushButton* b : {btnExcel, btnSave, btnPrintReport, btnClose, btnHelp})
        buttons->addWidget(b);
    setWidget(client);
    setMinimumSize(twips::toPixelsAtLeast(MinimumWidth, twips::dpiX(this)),
                   twips::toPixelsAtLeast(MinimumHeight, twips::dpiY(this)));

    connect(btnExcel, &QPushButton::clicked, this, [this] { btnExcel_Click(); });
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSave_Click(); });
    connect(btnPrintReport, &QPushButton::clicked, this, [this] { btnPrintReport_Click(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { btnClose_Click(); });
    connect(btnHelp, &QPushButton::clicked, this, [this] { btnHelp_Click(); });
    addHelpKey(this, [this] { btnHelp_Click(); });
}

frmViewReport::~frmViewReport() = default;

void frmViewReport::Form_Load()
{
    for (int k = 0; k < ReportModel::Columns; ++k)
        lvwEventReport->setColumnWidth(k, twips::xToPixels(FirstWidths[k], this));
    Populate();
    // A stored value that cannot be used gives its default and is said
    // without waiting; the window opens all the same.
    StoredValues values(*m_main.platform().settings);
    applyPlacement(*this, readPlacement(values, this, PositionKeys, PositionDefaults));
    m_main.noteSettingProblems(values.problems());
    layoutControls();
    try {
        setWindowTitle(tr("View Report ->  ") + m_main.database().ProfileName);
    } catch (const Failure&) {
        setWindowTitle(tr("View Report ->  "));
    }
}

// m_report must be set, as it is dereferenced here. The formatter gets two lookups that ask the
// server when called: one from zone number to decrypted zone name, one from event code to
// description.
std::unique_ptr<history::ReportRowFormatter> frmViewReport::makeFormatter() const
{
    CBrandvaleServer& bvs = m_main.server();
    return std::make_unique<history::ReportRowFormatter>(
        *m_report, [&bvs](int zone) { return bvs.DecryptText(bvs.GetZoneName(zone)); },
        [&bvs](const QString& code) { return bvs.GetEventDescription(code); });
}

history::ReportHeader frmViewReport::currentHeader() const
{
    const ShellState& state = m_main.state();
    return {state.CustomerName(), state.CustomerLocation(), m_main.database().ProfileName};
}

void frmViewReport::showBox(const QString& text, long number, const QString& description)
{
    m_main.platform().prompt->message(reportErrorText(text, number, description), MsgIcon::Exclamation, MsgButtons::Ok,
                                      QString());
}

void frmViewReport::Populate()
{
    m_model->clear();
    m_total = 0;
    m_pages = 0;
    txtTotalCount->clear();
    m_busy = true;
    struct NotBusy {
        bool& busy;
        ~NotBusy() { busy = false; }
    } notBusy{m_busy};
    try {
        if (!m_zonePage || !m_zonePage->eventPage())
            throw Failure(err::ObjectNotSet, tr("Object variable or With block variable not set"));
        m_rows.reset();
        m_header = currentHeader();
        m_report = m_main.server().GetEventReport(momentText(m_zonePage->startMoment()),
                                                  momentText(m_zonePage->endMoment()), m_zonePage->ZoneFilter,
                                                  m_zonePage->eventPage()->EventFilter);
        if (!m_report && m_main.database().requestCancelled())
            return; // the wait was cancelled: nothing is shown or said
        if (!m_report)
            throw Failure(err::ObjectNotSet, tr("Object variable or With block variable not set"));

        auto* progress = new frmLoadingEvents(m_main, &Cancel);
        progress->setAttribute(Qt::WA_DeleteOnClose);
        m_progress = progress;
        progress->Form_Load();
        progress->show();
        struct CloseProgress {
            QPointer<frmLoadingEvents>& p;
            ~CloseProgress()
            {
                if (p)
                    p->finish();
            }
        } closeProgress{m_progress};

        const int count = m_report->RecordCount();
        if (count < 1) {
            m_main.platform().prompt->message(tr("No events were found."), MsgIcon::None, MsgButtons::Ok,
                                              QString());
            m_report.reset();
            Cancel = true;
            return;
        }
        progress->setMaximum(count);
        progress->repaint();
        m_total = count;
        Cancel = false;
        // The window is painted and input let through once before the first
        // row, so a Cancel pressed as it shows stops a load of any size.
        frmLoadingEvents::processPendingEvents();

        m_rows = makeFormatter();
        history::ReportRowFormatter* rows = m_rows.get();
        std::vector<ReportModel::Row> batch;
        batch.reserve(size_t(std::min(count, 4096)));
        history::JobControl control;
        control.progress = [&](qint64 done, qint64) {
            m_model->append(std::move(batch));
            batch = {};
            if (m_progress)
                m_progress->setValue(done);
            frmLoadingEvents::processPendingEvents();
        };
        control.cancel = &Cancel;
        history::Pacer pacer(control, count);
        for (int r = 0; r < count; ++r) {
            batch.push_back(ReportModel::rowOf(rows->format(r)));
            if (pacer.tick(r + 1))
                break;
        }
        m_model->append(std::move(batch));
        if (m_progress)
            m_progress->setValue(m_model->rowCount());
        m_pages = history::printedPages(m_total);
        txtTotalCount->setText(tr("Total Events = ") + QString::number(m_total)
                               + tr("\nNumber of Pages = ") + QString::number(m_pages));
    } catch (const Failure& f) {
        showBox(tr("There was an Error with Create a Report!"), f.number(), f.description());
    }
}

// ---- position, size and layout -------------------------------------------------------------

void frmViewReport::resizeEvent(QResizeEvent* event)
{
    // The base class handles the resize first, because layoutControls measures the inner widget.
    QMdiSubWindow::resizeEvent(event);
    layoutControls();
}

void frmViewReport::layoutControls()
{
    // A minimised window keeps its layout, since its size then says nothing useful, and before the
    // constructor calls setWidget there is nothing to lay out.
    if (isMinimized() || !widget())
        return;
    const QSize inner = widget()->size();
    const double innerWidth = twips::xFromPixels(inner.width(), this);
    const double innerHeight = twips::yFromPixels(inner.height(), this);
    const double outerHeight = twips::yFromPixels(height(), this);
    // Leaves 800 twips below the list for the totals and buttons. The label starts 40 twips under
    // the list's edge, at 760 from the bottom. The lower limit of 0 prevents negative sizes in a
    // very small window.
    lvwEventReport->setGeometry(0, 0, twips::xToPixels(std::max(0.0, innerWidth - 125), this),
                                twips::yToPixels(std::max(0.0, innerHeight - 800), this));
    txtTotalCount->setGeometry(twips::xToPixels(60, this), twips::yToPixels(std::max(0.0, innerHeight - 760), this),
                               twips::xToPixels(2600, this), twips::yToPixels(520, this));
    const QSize frame = Frame1->sizeHint();
    // The buttons start 4600 twips left of the middle unless that would cover the totals. At an
    // inner width of 9600 that is 200, inside the label, which reaches to 2660, so the label's
    // right edge plus 8 pixels is used.
    const int frameLeft = std::max(twips::xToPixels(innerWidth / 2 - 4600, this), txtTotalCount->geometry().right() + 8);
    // Takes the higher of two places: 1185 twips above the window's outer height, or the lowest
    // one where the buttons still fit with 4 pixels to spare.
    const int frameTop = std::min(twips::yToPixels(outerHeight - 1185, this), inner.height() - frame.height() - 4);
    Frame1->setGeometry(frameLeft, std::max(0, frameTop), frame.width(), frame.height());
    // At an inner width of 10399, 1000 twips are shared out: the first column gets 62 + 555 = 617
    // and the second 318 + 2850 = 3168.
    for (int k = 0; k < ReportModel::Columns; ++k)
        lvwEventReport->setColumnWidth(
            k, twips::xToPixels((innerWidth - 9399) * ColumnRules[k].factor + ColumnRules[k].base, this));
    QFont font = lvwEventReport->font();
    // The text grows with the window: 9600 twips give 8 points, 14400 give 12. The floor of 1 is
    // there because a point size must be above zero.
    font.setPointSizeF(std::max(1.0, innerWidth / 1200));
    lvwEventReport->setFont(font);
}

// Stores twips under the keys Form_Load reads, so the window keeps its physical size if the
// screen's resolution setting changes. A Failure from writing is left to closeEvent.
void frmViewReport::savePosition()
{
    SettingsStore& settings = *m_main.platform().settings;
    const QString s = QStringLiteral("Settings");
    const QRect g = geometry();
    settings.write(s, QString::fromLatin1(PositionKeys[0]), twips::text(twips::xFromPixels(g.x(), this)));
    settings.write(s, QString::fromLatin1(PositionKeys[1]), twips::text(twips::yFromPixels(g.y(), this)));
    settings.write(s, QString::fromLatin1(PositionKeys[2]), twips::text(twips::xFromPixels(g.width(), this)));
    settings.write(s, QString::fromLatin1(PositionKeys[3]), twips::text(twips::yFromPixels(g.height(), this)));
}

void frmViewReport::closeView()
{
    close();
}

// Closing the view saves its place, releases the report and closes the
// wizard's hidden pages.
void frmViewReport::closeEvent(QCloseEvent* event)
{
    // Closing would delete this object while the job is still using it. The close is refused, not
    // postponed: it has to be asked for again once the job has stopped. Both flags are raised
    // because m_busy does not tell which job is running.
    if (m_busy) {
        // Loading, exporting or printing: that stops first.
        Cancel = true;
        PrintCancel = true;
        event->ignore();
        return;
    }
    m_closing = true;
    try {
        savePosition();
    } catch (const Failure& f) {
        // A place that cannot be stored is reported, and the closing goes on.
        m_main.ShowCommonError(f.number(), f.description());
    }
    // Closed while this view still exists, because the printer window's cancel() may set
    // PrintCancel here.
    if (m_selectPrinter)
        m_selectPrinter->close();
    // Formatter before report, as in Populate.
    m_rows.reset();
    m_report.reset();
    // Skipped when the zone page is already closing, so close() is not called on it again from
    // within its own closing.
    if (m_zonePage && !m_zonePage->closing())
        m_zonePage->close();
    QMdiSubWindow::closeEvent(event);
}

// Left button: rows are selected on a press and while dragging. (The
// right button and the menu keys are the pop-up's: ListPopup.)
bool frmViewReport::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lvwEventReport->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->buttons() & Qt::LeftButton) {
                const QModelIndex index = lvwEventReport->indexAt(mouse->position().toPoint());
                if (index.isValid())
                    lvwEventReport->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
                return true;
            }
        }
    }
    return QMdiSubWindow::eventFilter(watched, event);
}

void frmViewReport::btnHelp_Click()
{
    m_main.ShowHelp(HelpTopic);
}

} // namespace tarn
