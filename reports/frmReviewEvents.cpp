#include "reports/frmReviewEvents.h"
#include "windows/ScrollBody.h"
#include "reports/ReviewEventsModel.h"
#include "data/CBVDatabase.h"
#include "data/CBrandvaleServer.h"
#include "data/EventRecord.h"
#include "platform/Failure.h"
#include "platform/MemoryUse.h"
#include "platform/PlatformServices.h"
#include "platform/Prompt.h"
#include "platform/SettingsStore.h"
#include "windows/EventRowDelegate.h"
#include "windows/HelpKey.h"
#include "windows/ListPopup.h"
#include "windows/MainWindow.h"
#include "windows/ShellState.h"
#include "windows/Twips.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTreeView>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>

namespace tarn {

namespace {

// The size table (twips; font in points), Small, Medium, Large.
struct SizeSpec {
    // The rows of Sizes are filled by position, so the order of these fields is part of the table.
    // A new field needs its value at the same place in all three rows.
    double windowWidth, windowHeight;
    double listWidth, listHeight;
    double fontPoints;
    double columns[ReviewEventsModel::ColumnCount];
    double frame1Left, frame1Top;
    double frame2Left;
    double label3Left;
    double label1Width, label1Top;
    double countWidth, countTop, countLeft;
};

// Row int(size) - 1 belongs to a text size, so the rows must stay in the order Small, Medium,
// Large. The column widths add up to slightly less than the list: 555 + 2850 + 2750 + 2105 + 700 =
// 8960 of 9045 twips in the small size.
const SizeSpec Sizes[] = {
    {9360, 7860, 9045, 5653, 8, {555, 2850, 2750, 2105, 700}, 3840, 6840, 120, 3720, 1215, 7035, 1935, 7035, 1440},
    {10975, 9000, 10650, 6800, 10, {750, 3500, 3300, 2200, 825}, 4950, 8000, 850, 4190, 1415, 8160, 2135, 8160, 1740},
    {13325, 10540, 12975, 8365, 12, {945, 4350, 3950, 2700, 950}, 6165, 9550, 1850, 5190, 1800, 9700, 3135, 9700, 2100},
};

// Where the rest sits (twips): the list's corner, the paging buttons, the
// band between the list and the paging buttons that holds the size
// options, the slider and the mask switch with Refresh and Close.
constexpr double ListLeft = 120, ListTop = 120;
constexpr double ButtonHeight = 375, PagingButtonWidth = 1215, ButtonGap = 60, SideButtonWidth = 1095;
constexpr double FrameInset = 60;

const QString SettingsSection = QStringLiteral("Settings");
const QString OptionKey = QStringLiteral("ReviewEventsOption");

// A slider that tells when the mouse button is released on it.
class ReleaseSlider : public QSlider {
public:
    using QSlider::QSlider;
    // May be empty; the release handler tests it before the call.
    std::function<void()> released;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The base class goes first, so the slider's value is settled when the callback reads it.
        QSlider::mouseReleaseEvent(event);
        if (released)
            released();
    }
};

// Rounds to the nearest whole number, halves to the even one.
int nearest(double v)
{
    // The result depends on the floating-point rounding mode, whose default sends 2.5 to 2 and 3.5
    // to 4.
    return int(std::nearbyint(v));
}

} // namespace

frmReviewEvents::frmReviewEvents(MainWindow& main) : m_main(main)
{
    setObjectName(QStringLiteral("frmReviewEvents"));
    setWindowTitle(tr("Review Events"));
    setAttribute(Qt::WA_DeleteOnClose);
    buildControls();
    addHelpKey(this, [this] { m_main.ShowHelp(HelpTopic); });
}

frmReviewEvents::~frmReviewEvents() = default;

void frmReviewEvents::buildControls()
{
    m_client = new QWidget;
    m_client->setObjectName(QStringLiteral("ReviewEventsClient"));
    QWidget* c = m_client;

    m_model = new ReviewEventsModel(this);
    ListView1 = new QTreeView(c);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setModel(m_model);
    ListView1->setRootIsDecorated(false);
    ListView1->setItemDelegate(new EventRowDelegate(ListView1));
    ListView1->setItemsExpandable(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setSortingEnabled(false);
    ListView1->setAllColumnsShowFocus(true);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->header()->setSectionsMovable(false);
    ListView1->header()->setStretchLastSection(false);
    ListView1->installEventFilter(this);
    ListView1->viewport()->installEventFilter(this);
    ListPopup::attach(*ListView1, m_main, QStringLiteral("ReviewEvents"));
    connect(ListView1->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        // A row clicked or reached by the arrows moves the slider with it.
        if (m_total > PageRows)
            updateSlider();
    });

    auto button = [this](QWidget* parent, const char* name, const char* caption, void (frmReviewEvents::*handler)()) {
        auto* b = new QPushButton(QString::fromLatin1(caption), parent);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        b->installEventFilter(this);
        connect(b, &QPushButton::clicked, this, handler);
        return b;
    };
    Frame1 = new QFrame(c);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    btnFirst = button(Frame1, "btnFirst", "&First Page", &frmReviewEvents::btnFirst_Click);
    btnPrevious = button(Frame1, "btnPrevious", "Page &Up", &frmReviewEvents::btnPrevious_Click);
    btnNext = button(Frame1, "btnNext", "Page &Down", &frmReviewEvents::btnNext_Click);
    btnLast = button(Frame1, "btnLast", "&Last Page", &frmReviewEvents::btnLast_Click);
    btnRefresh = button(c, "btnRefresh", "&Refresh", &frmReviewEvents::btnRefresh_Click);
    btnClose = button(c, "btnClose", "Close", &frmReviewEvents::btnClose_Click);

    chkUseMask = new QCheckBox(tr("Use Event Masking"), c);
    chkUseMask->setObjectName(QStringLiteral("chkUseMask"));
    chkUseMask->installEventFilter(this);
    // Only the user's click: the window's own setting of the box during
    // loading does not write the switch or reload.
    connect(chkUseMask, &QCheckBox::clicked, this, &frmReviewEvents::chkUseMask_Click);

    Frame2 = new QFrame(c);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    Label4 = new QLabel(tr("FONT:"), Frame2);
    Label4->setObjectName(QStringLiteral("Label4"));
    auto option = [this](const char* name, const char* caption, TextSize size) {
        auto* o = new QRadioButton(QString::fromLatin1(caption), Frame2);
        o->setObjectName(QString::fromLatin1(name));
        o->installEventFilter(this);
        connect(o, &QRadioButton::clicked, this, [this, size] { Option_Click(size); });
        return o;
    };
    Option1 = option("Option1", "Small", Small);
    Option2 = option("Option2", "Medium", Medium);
    Option3 = option("Option3", "Large ", Large);

    auto* slider = new ReleaseSlider(Qt::Horizontal, c);
    slider->released = [this] { Slider1_MouseUp(); };
    Slider1 = slider;
    Slider1->setObjectName(QStringLiteral("Slider1"));
    Slider1->setRange(1, 100);
    Slider1->setValue(100);
    Slider1->setTickPosition(QSlider::TicksBelow);
    Slider1->setTickInterval(10);
    Slider1->installEventFilter(this);

    Label3 = new QLabel(tr("View Percentage of Events"), c);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label2 = new QLabel(tr("1%                  50%                  100%"), c);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label1 = new QLabel(tr("Events Loaded:"), c);
    Label1->setObjectName(QStringLiteral("Label1"));
    txtEventCount = new QLabel(tr(" Loading Events...."), c);
    txtEventCount->setObjectName(QStringLiteral("txtEventCount"));

    // The controls scroll when the window is smaller than they need.
    setWidget(new ScrollBody(m_client));
}

// ---- opening and closing ------------------------------------------------------------

void frmReviewEvents::Form_Load()
{
    Loaded = true;
    // The stored text size, as if its option were clicked; anything but 2
    // or 3 is the small size.
    const QString stored = m_main.platform().settings->read(SettingsSection, OptionKey, QStringLiteral("1")).trimmed();
    const TextSize size = stored == QLatin1String("3") ? Large : stored == QLatin1String("2") ? Medium
                                                                                              : Small;
    QRadioButton* option = size == Large ? Option3 : size == Medium ? Option2
                                                                    : Option1;
    // This marks the option without running Option_Click; the layout follows from the call below.
    option->setChecked(true);
    applySize(size);
    centreOnMainWindow();
    // The window is shown before the server is asked, so the user sees it with its loading text
    // during the wait.
    show();
    option->setFocus();

    // This computer's masking switch; a failure has shown the database box
    // and reads as off.
    bool masking = false;
    try {
        masking = m_main.server().GetMaskingEnabled();
    } catch (const Failure& f) {
        showError(f.number(), f.description());
    }
    if (m_main.database().requestCancelled()) {
        // The user stopped the wait: nothing is loaded (Refresh loads).
        showRange();
        return;
    }
    // m_useMask keeps the switch as last read or stored. chkUseMask_Click falls back on it when a
    // change can't be stored.
    m_useMask = masking;
    chkUseMask->setChecked(masking);

    Populate();
    ListView1->setFocus();
}

void frmReviewEvents::centreOnMainWindow()
{
    const QWidget* main = m_main.asWidget();
    // A sub-window is placed in its parent's coordinates, so the main window's own position on the
    // screen is left out.
    if (main)
        move(main->width() / 2 - width() / 2, main->height() / 2 - height() / 2);
}

void frmReviewEvents::closeEvent(QCloseEvent* event)
{
    // Stores 1, 2 or 3, the text Form_Load reads back. A failure is reported but doesn't keep the
    // window from closing.
    try {
        m_main.platform().settings->write(SettingsSection, OptionKey, QString::number(int(m_size)));
    } catch (const Failure& f) {
        m_main.ShowCommonError(f.number(), f.description());
    }
    // The rows and the history are dropped here, ahead of the base class, which schedules the
    // deletion of the window.
    m_model->clear();
    m_events = ReviewEventList();
    m_zoneTexts.clear();
    m_total = 0;
    Loaded = false;
    QMdiSubWindow::closeEvent(event);
}

// ---- loading ----------------------------------------------------------------------------

void frmReviewEvents::Populate()
{
    try {
        m_model->clear();
        const CBVDatabase& db = m_main.database();
        setWindowTitle(tr("Review Events   ->  ") + db.ProfileName);

        // The old history goes before the new one is read.
        m_events = ReviewEventList();
        m_zoneTexts.clear();
        m_total = 0;
        m_first = 1;
        CBrandvaleServer& server = m_main.server();
        std::optional<RecordSet> set = server.GetEventList(chkUseMask->isChecked());
        if (!set && db.requestCancelled()) {
            showRange(); // the load was cancelled: an empty list, nothing said
            return;
        }
        if (!set)
            throw Failure(err::ObjectNotSet, tr("Object variable or With block variable not set"));
        m_events = ReviewEventList::fromRecordSet(*set, [&server](const QString& code) {
            return server.GetEventDescription(code);
        });
        set.reset();
        returnFreedMemory(); // the set's texts and the earlier history
        m_total = m_events.count();

        if (m_total == 0) {
            showRange();
            m_main.platform().prompt->message(tr("No events were found."), MsgIcon::None, MsgButtons::Ok);
            return;
        }
        loadPage(m_total <= PageRows ? 1 : m_total - (PageRows - 1));
    } catch (const Failure& f) {
        showError(f.number(), f.description());
    }
}

void frmReviewEvents::loadPage(int first)
{
    try {
        // The last page may be short: the end is cut at m_total, and the reserve below treats a
        // start beyond it as no rows.
        const int last = std::min(first + PageRows - 1, m_total);
        std::vector<ReviewRow> rows;
        rows.reserve(size_t(std::max(last - first + 1, 0)));
        for (int n = first; n <= last; ++n)
            rows.push_back(makeRow(n));
        // The model is changed after all rows are made. A zone name that can't be read throws
        // before this point and leaves the old page in place.
        m_model->setRows(std::move(rows));
        // Set before selectRow, because selecting a row can run updateSlider, which works out the
        // percentage from m_first.
        m_first = first;
        selectRow(1);
        showRange();
    } catch (const Failure& f) {
        showError(f.number(), f.description());
    }
}

// Row `number` (one-based) of the history as the list shows it.
ReviewRow frmReviewEvents::makeRow(int number)
{
    // Row numbers count from 1, the history from 0. Callers keep the number between 1 and m_total.
    const ReviewEventList::Event& e = m_events.at(number - 1);
    const ReviewEventCode& code = m_events.codeOf(e);
    ReviewRow row;
    // Card 0 stands for the summation controller, which has no zone, so no name is looked up for
    // it.
    if (e.card == 0) {
        row.card = QStringLiteral("Sum");
        row.zone = QStringLiteral("N/A");
    } else {
        row.card = QString::number(e.card);
        row.zone = zoneText(e.card, e.zone);
    }
    row.description = code.description;
    // An event without a date keeps an empty cell, and so does one with no sparks below.
    if (e.when != ReviewEventList::NoDate)
        row.dateTime = event::dateTimeText(fromNaiveSeconds(e.when), e.hundredths);
    if (e.sparks > 0)
        row.sparks = QString::number(e.sparks);
    row.colour = QColor(code.colour.red, code.colour.green, code.colour.blue);
    return row;
}

// A card's two zones for an event of the card as a whole, else the zone's
// number and name. Names are looked up once per zone and load.
QString frmReviewEvents::zoneText(int card, qint32 zone)
{
    // Card n holds zones 2n - 1 and 2n, so card 3 gives "5 & 6".
    if (zone == ReviewEventList::NoZone)
        return QStringLiteral("%1 & %2").arg(2 * card - 1).arg(2 * card);
    const auto found = m_zoneTexts.constFind(zone);
    if (found != m_zoneTexts.cend())
        return *found;
    // A failed lookup throws before the insert, so nothing wrong is kept and the next row with
    // this zone asks again. Populate empties the table, which lets a renamed zone show up after
    // Refresh.
    CBrandvaleServer& server = m_main.server();
    const QString text = QString::number(zone) + QStringLiteral(" - ") + server.DecryptText(server.GetZoneName(zone));
    m_zoneTexts.insert(zone, text);
    return text;
}

// ---- paging -------------------------------------------------------------------------------

void frmReviewEvents::btnFirst_Click()
{
    // With a single page there is nothing to load, but the focus still goes to the list, so the
    // arrow keys work there after a click.
    if (m_total > PageRows)
        loadPage(1);
    ListView1->setFocus();
}

void frmReviewEvents::btnLast_Click()
{
    if (m_total > PageRows)
        loadPage(m_total - (PageRows - 1));
    ListView1->setFocus();
}

void frmReviewEvents::btnNext_Click()
{
    pageDown();
    ListView1->setFocus();
}

void frmReviewEvents::btnPrevious_Click()
{
    pageUp();
    ListView1->setFocus();
}

void frmReviewEvents::pageDown()
{
    // The start is held back so that the last page stays full. With 25 rows to a page and 60
    // events the starts are 1, 26 and then 36 instead of 51.
    if (m_total > PageRows)
        loadPage(std::min(m_first + PageRows, m_total - (PageRows - 1)));
}

void frmReviewEvents::pageUp()
{
    // The start stops at 1: from 36 the page goes to 11 and then to 1.
    if (m_total > PageRows)
        loadPage(std::max(m_first - PageRows, 1));
}

// Down-arrow on the bottom row: the page moves down by one row.
void frmReviewEvents::scrollDown()
{
    try {
        // Needs an event below the page, which eventFilter has checked. The row is made before
        // anything moves, so a failure leaves list and m_first in step. With 25 rows and m_first
        // 10, event 35 comes in and the page shows 11 to 35.
        ReviewRow row = makeRow(m_first + PageRows);
        m_model->scrollDown(std::move(row));
        ++m_first;
        selectRow(m_model->rowCount());
        showRange();
    } catch (const Failure& f) {
        showError(f.number(), f.description());
    }
}

// Up-arrow on the top row: the page moves up by one row.
void frmReviewEvents::scrollUp()
{
    try {
        // Needs m_first above 1, checked by eventFilter. As in scrollDown, the row is made first
        // and m_first is moved before the selection, so that the slider is worked out from the new
        // start.
        ReviewRow row = makeRow(m_first - 1);
        m_model->scrollUp(std::move(row));
        --m_first;
        selectRow(1);
        showRange();
    } catch (const Failure& f) {
        showError(f.number(), f.description());
    }
}

void frmReviewEvents::Slider1_MouseUp()
{
    if (m_total <= PageRows) {
        // One page holds everything: the slider stays at 100.
        Slider1->setValue(100);
        return;
    }
    const int v = Slider1->value();
    // Turns the percentage into a top row, at least 1. Of 200 events, 50 percent starts at 100. At
    // 90 percent the start would be 180, past the last full page of 25, so that page is loaded
    // from 176 and the slider settles at 88.
    const int start = std::max(nearest(double(v) / 100.0 * m_total), 1);
    if (start >= m_total - (PageRows - 1))
        btnLast_Click();
    else
        loadPage(start);
}

void frmReviewEvents::showRange()
{
    if (m_total <= PageRows) {
        txtEventCount->setText(tr("%1 to %2 of %2").arg(m_total == 0 ? 0 : 1).arg(m_total));
        placeRange();
        Slider1->setValue(100);
        return;
    }
    const int last = m_first + m_model->rowCount() - 1;
    txtEventCount->setText(tr("%1 to %2 of %3").arg(m_first).arg(last).arg(m_total));
    placeRange();
    updateSlider();
}

void frmReviewEvents::placeRange()
{
    const SizeSpec& s = Sizes[int(m_size) - 1];
    const QMargins margins = txtEventCount->contentsMargins();
    // The label grows beyond its table width when the numbers need more room, so a long range
    // isn't cut off.
    const int needed = txtEventCount->fontMetrics().horizontalAdvance(txtEventCount->text()) + margins.left()
        + margins.right() + 2 * txtEventCount->margin() + 2;
    txtEventCount->setGeometry(twips::xToPixels(s.countLeft, this), twips::yToPixels(s.countTop, this),
                               std::max(twips::xToPixels(s.countWidth, this), needed),
                               txtEventCount->sizeHint().height());
    // What the controls need: the window scrolls to them when it is smaller.
    const QRect all = m_client->childrenRect();
    // right() and bottom() of a QRect are the last pixels inside it, hence the + 1. This is worked
    // out again after each change of the text, as a wider label can widen the whole area.
    m_client->setMinimumSize(all.right() + 1, all.bottom() + 1);
}

void frmReviewEvents::updateSlider()
{
    if (m_total <= PageRows)
        return;
    const int s = selectedPosition();
    // The percentage follows the selected row and not just the page: with 200 events, m_first 101
    // and the tenth row selected, row 110 gives 55.
    Slider1->setValue(nearest(double(m_first + s - 1) / m_total * 100.0));
}

// Position (1 to 25) of the selected row in the list; 1 when none is.
int frmReviewEvents::selectedPosition() const
{
    // This is the current row, the one with the keyboard focus. Several rows can be selected, but
    // one at most is current.
    const QModelIndex current = ListView1->currentIndex();
    return current.isValid() ? current.row() + 1 : 1;
}

void frmReviewEvents::selectRow(int position)
{
    // An empty list or a position outside it leaves the selection alone.
    if (position < 1 || position > m_model->rowCount())
        return;
    const QModelIndex index = m_model->index(position - 1, 0);
    // Makes the row current and the only one selected. A change of the current row runs
    // updateSlider through the connection made in buildControls.
    ListView1->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ListView1->scrollTo(index);
}

// ---- other controls ----------------------------------------------------------------------

void frmReviewEvents::chkUseMask_Click()
{
    const bool wanted = chkUseMask->isChecked();
    try {
        // The switch is stored before the events are read again. m_useMask follows only after that
        // has worked, so it can serve as the value to go back to.
        m_main.server().SetMaskingEnabled(wanted);
        m_useMask = wanted;
    } catch (const Failure& f) {
        // Not stored: the box shows the switch as it stays.
        chkUseMask->setChecked(m_useMask);
        // A wait the user stopped needs no error box; the box has gone back and the list stays as
        // it was.
        if (!m_main.database().requestCancelled())
            showError(f.number(), f.description());
        return;
    }
    Populate();
}

void frmReviewEvents::btnRefresh_Click()
{
    Populate();
}

void frmReviewEvents::btnClose_Click()
{
    close();
}

void frmReviewEvents::Option_Click(TextSize size)
{
    applySize(size);
}

void frmReviewEvents::applySize(TextSize size)
{
    // Set first, because placeRange at the end picks its table row by m_size. closeEvent stores
    // it.
    m_size = size;
    const SizeSpec& s = Sizes[int(size) - 1];
    const QWidget* w = this;
    auto x = [w](double t) { return twips::xToPixels(t, w); };
    auto y = [w](double t) { return twips::yToPixels(t, w); };

    // Sizes and positions are converted from twips for this window, so the layout follows its
    // screen resolution.
    resize(x(s.windowWidth), y(s.windowHeight));

    // A face of the metrics the column widths were made for.
    QFont font = ListView1->font();
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    font.setPointSizeF(s.fontPoints);
    // The fonts are set before anything is measured; the adjustSize and sizeHint calls below
    // depend on them. The size options and the buttons aren't in this list and keep their own
    // font.
    for (QWidget* control : {static_cast<QWidget*>(ListView1), static_cast<QWidget*>(Label3),
                             static_cast<QWidget*>(Label1), static_cast<QWidget*>(txtEventCount),
                             static_cast<QWidget*>(chkUseMask)})
        control->setFont(font);

    ListView1->setGeometry(x(ListLeft), y(ListTop), x(s.listWidth), y(s.listHeight));
    for (int k = 0; k < ReviewEventsModel::ColumnCount; ++k)
        ListView1->setColumnWidth(k, x(s.columns[k]));

    // The paging buttons, side by side in Frame1.
    const double frame1Width = 4 * PagingButtonWidth + 5 * ButtonGap;
    // Four buttons with a gap before, between and after them take 4 * 1215 + 5 * 60 = 5160 twips.
    // They start at 60, 1335, 2610 and 3885 inside the frame.
    Frame1->setGeometry(x(s.frame1Left), y(s.frame1Top), x(frame1Width), y(ButtonHeight + 2 * FrameInset));
    QPushButton* paging[] = {btnFirst, btnPrevious, btnNext, btnLast};
    for (int i = 0; i < 4; ++i)
        paging[i]->setGeometry(x(ButtonGap + i * (PagingButtonWidth + ButtonGap)), y(FrameInset), x(PagingButtonWidth),
                               y(ButtonHeight));

    // The band under the list: size options on the left, the slider under
    // Label3, the mask switch, Refresh and Close on the right.
    const double band = ListTop + s.listHeight + 60;
    // The right edge of the list is what the mask switch and the Close button line up with.
    const double listRight = ListLeft + s.listWidth;
    Label4->adjustSize();
    Option1->adjustSize();
    const int optionHeight = Option1->sizeHint().height();
    Label4->move(x(FrameInset), y(FrameInset));
    int optionsWidth = 0;
    QRadioButton* options[] = {Option1, Option2, Option3};
    for (int i = 0; i < 3; ++i) {
        options[i]->adjustSize();
        // The options are stacked to the right of Label4, and the widest one sets the width of
        // Frame2. The three insets in that width lie before the label, between label and options,
        // and after them.
        options[i]->move(Label4->width() + x(2 * FrameInset), y(FrameInset) + i * optionHeight);
        optionsWidth = std::max(optionsWidth, options[i]->width());
    }
    Frame2->setGeometry(x(s.frame2Left), y(band), Label4->width() + x(3 * FrameInset) + optionsWidth,
                        3 * optionHeight + y(2 * FrameInset));

    Label3->adjustSize();
    Label3->move(x(s.label3Left), y(band));
    // The slider takes 30 percent of the list's width, centred under Label3; Label2 with its scale
    // is centred on the same line.
    const int sliderWidth = x(s.listWidth * 0.3);
    const int sliderCentre = Label3->x() + Label3->width() / 2;
    Slider1->setGeometry(sliderCentre - sliderWidth / 2, Label3->geometry().bottom() + y(30), sliderWidth,
                         Slider1->sizeHint().height());
    Label2->adjustSize();
    Label2->move(sliderCentre - Label2->width() / 2, Slider1->geometry().bottom() + 1);

    chkUseMask->adjustSize();
    chkUseMask->move(x(listRight) - chkUseMask->width(), y(band));
    // Close and Refresh sit just above the paging buttons. In the small size the top is 6840 - 375
    // - 120 = 6345 twips, Refresh runs from 6915 to 8010 and Close from 8070 to 9165.
    btnClose->setGeometry(x(listRight - SideButtonWidth), y(s.frame1Top - ButtonHeight - 120), x(SideButtonWidth),
                          y(ButtonHeight));
    btnRefresh->setGeometry(x(listRight - 2 * SideButtonWidth - ButtonGap), btnClose->y(), x(SideButtonWidth),
                            y(ButtonHeight));

    Label1->setGeometry(x(ListLeft), y(s.label1Top), x(s.label1Width), Label1->sizeHint().height());
    // Comes last, because it measures the area all controls take up and they have to be in place
    // by then.
    placeRange();
}

// ---- keys and mouse -------------------------------------------------------------------------

// Page Up and Page Down reaching the window itself page once.
void frmReviewEvents::keyPressEvent(QKeyEvent* event)
{
    // Key presses on the filtered controls are used up in eventFilter, so a press handled there
    // doesn't page again here.
    if (event->key() == Qt::Key_PageDown) {
        pageDown();
        return;
    }
    if (event->key() == Qt::Key_PageUp) {
        pageUp();
        return;
    }
    QMdiSubWindow::keyPressEvent(event);
}

bool frmReviewEvents::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Whatever control has the focus, one press pages once (the list's
        // own paging never runs as well).
        if (key->key() == Qt::Key_PageDown) {
            pageDown();
            return true;
        }
        if (key->key() == Qt::Key_PageUp) {
            pageUp();
            return true;
        }
        if (watched == Slider1 && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            ListView1->setFocus();
            return true;
        }
        if (watched == ListView1 && m_total > PageRows && key->modifiers() == Qt::NoModifier) {
            const int position = selectedPosition();
            if (key->key() == Qt::Key_Down && position == m_model->rowCount()) {
                if (m_first + PageRows - 1 < m_total)
                    scrollDown();
                return true;
            }
            if (key->key() == Qt::Key_Up && ListView1->currentIndex().isValid() && position == 1) {
                if (m_first > 1)
                    scrollUp();
                return true;
            }
        }
        return QMdiSubWindow::eventFilter(watched, event);
    }
    if (watched == ListView1->viewport()) {
        // Left button: the row under the pointer is selected, on a press and
        // while dragging. (The right button and the menu keys are the
        // pop-up's: ListPopup.)
        if (event->type() == QEvent::MouseMove) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->buttons() & Qt::LeftButton) {
                const QModelIndex index = ListView1->indexAt(mouse->position().toPoint());
                if (index.isValid())
                    ListView1->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
                return true;
            }
        }
    }
    return QMdiSubWindow::eventFilter(watched, event);
}

void frmReviewEvents::showError(long number, const QString& description)
{
    m_main.platform().prompt->message(tr("There was an Error with Review Events!\r\nError# ")
                                          + QString::number(number) + QStringLiteral("  ") + description,
                                      MsgIcon::Exclamation, MsgButtons::Ok);
}

} // namespace tarn
