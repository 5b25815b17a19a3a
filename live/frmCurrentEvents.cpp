// The current events window: its list, opening, size rules, closing and
// mouse handling. The events themselves go through the main window's event
// pipeline, which feeds the model this window shows.
#include "live/frmCurrentEvents.h"
#include "live/CurrentEventsModel.h"
#include "windows/EventRowDelegate.h"
#include "windows/ListPopup.h"
#include "data/CBVDatabase.h"
#include "platform/Failure.h"
#include "platform/PlatformServices.h"
#include "platform/SettingsStore.h"
#include "platform/StoredValues.h"
#include "windows/MainWindow.h"
#include "windows/ShellState.h"
#include "windows/StoredPlacement.h"
#include "windows/Twips.h"
#include "watch/EventPipeline.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeView>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarn {

namespace {

// Column widths in twips at the smallest window width (the headers are the
// model's).
const double BaseWidths[] = {555, 2850, 2750, 2105, 700};

constexpr double MinimumWidth = 9400, MinimumHeight = 4000;
constexpr double ListMargin = 120, ListInset = 300;
constexpr double EmptyRowHeight = 200;
constexpr double MinimumPointSize = 4;

// Saved position and size (twips) and their defaults.
const char* const PositionKeys[] = {"CurrentEventsLeft", "CurrentEventsTop", "CurrentEventsWidth", "CurrentEventsHeight"};
constexpr double PositionDefaults[] = {0, 0, 9400, 3000};

} // namespace

frmCurrentEvents::frmCurrentEvents(MainWindow& main)
    : m_main(main), m_model(&main.currentEventsModel())
{
    setObjectName(QStringLiteral("frmCurrentEvents"));
    setWindowTitle(tr("Current Events Window"));
    setAttribute(Qt::WA_DeleteOnClose);

    auto* client = new QWidget;
    client->setObjectName(QStringLiteral("CurrentEventsClient"));
    ListView1 = new QTreeView(client);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setModel(m_model);
    ListView1->setRootIsDecorated(false);
    ListView1->setItemsExpandable(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setSortingEnabled(false);
    ListView1->setAllColumnsShowFocus(true);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->header()->setSectionsMovable(false);
    ListView1->header()->setStretchLastSection(false);
    // The widths are worked out to hold their texts (layoutForSize).
    ListView1->header()->setMinimumSectionSize(1);
    ListView1->viewport()->installEventFilter(this);
    ListPopup::attach(*ListView1, m_main, QStringLiteral("CurrentEvents"));
    ListView1->setItemDelegate(new EventRowDelegate(ListView1));
    // The columns always fit the list's width.
    ListView1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(ListView1->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (!m_scrolling)
            m_following = value >= ListView1->verticalScrollBar()->maximum();
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { followNewest(true); });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        bool urgent = false;
        for (int row = first; row <= last && !urgent; ++row) {
            const ZoneEvent& e = m_model->shownRow(row).event;
            urgent = e.code.cls == event::CodeClass::Alarm || event::isTroubleGroup(e.group);
        }
        followNewest(urgent);
    });
    // A reload of the profile in use (a switch, a profile change): the layout
    // follows the new station's texts and the newest row is in view.
    connect(&main.eventPipeline(), &EventPipeline::reloaded, this, [this] {
        if (!Resizing)
            fitToWindow();
    });
    Picture1 = new QFrame(client);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->hide();
    setWidget(client);

    setMinimumSize(twips::toPixelsAtLeast(MinimumWidth, twips::dpiX(this)),
                   twips::toPixelsAtLeast(MinimumHeight, twips::dpiY(this)));
}

frmCurrentEvents::~frmCurrentEvents() = default;

void frmCurrentEvents::Form_Load()
{
    for (int k = 0; k < int(std::size(BaseWidths)); ++k)
        ListView1->setColumnWidth(k, twips::xToPixels(BaseWidths[k], this));
    clearList();

    // The window is shown even when its placement cannot be read; the
    // failure goes on to the caller's error box.
    struct ShowAtEnd {
        frmCurrentEvents* window;
        ~ShowAtEnd()
        {
            window->m_loaded = true;
            window->show();
            window->followNewest(true);
        }
    } showAtEnd{this};

    // A stored value that cannot be used gives its default and is said
    // without waiting; the window opens all the same.
    StoredValues values(*m_main.platform().settings);
    applyPlacement(*this, readPlacement(values, this, PositionKeys, PositionDefaults));
    m_main.noteSettingProblems(values.problems());
    layoutForSize();
    Resizing = false;

    // The rows come from the model: the pipeline keeps it whether the
    // window is open or not.
    m_loaded = true;
    fitToWindow();
}

void frmCurrentEvents::fitToWindow()
{
    if (!m_loaded || !layoutForSize())
        return;
    const CBVDatabase* db = m_main.databaseIfAny();
    if (db && db->CurrentIndex != 0 && m_model->holds(db->CurrentIndex, db->ProfilePath))
        m_model->showNewest(m_main.state().VisibleRows());
    refitShownRows();
}

void frmCurrentEvents::clearList()
{
    m_model->clearShown();
}

// Lays the list out for the window's size and works out how many rows fit.
// Returns false when the window is minimised (nothing happens then).
//
// The columns share the list's width in proportion to their widths at the
// smallest window, and the font grows with the window, so a text that fits
// at the smallest size fits at every size; the font is made smaller still
// where a column's texts would not fit. The rows that fit are worked out
// from the height a row of that font takes, never from a guess.
bool frmCurrentEvents::layoutForSize()
{
    if (isMinimized())
        return false;
    const QSize inner = contentsRect().size();
    const double innerWidth = twips::xFromPixels(inner.width(), this);
    const double innerHeight = twips::yFromPixels(inner.height(), this);
    const double listWidth = innerWidth - ListInset;
    const double listHeight = innerHeight - ListInset;
    const QRect listRect(twips::xToPixels(ListMargin, this), twips::yToPixels(ListMargin, this),
                         twips::xToPixels(listWidth, this), twips::yToPixels(listHeight, this));
    ListView1->setGeometry(listRect);

    // Room for the columns inside the frame, with a vertical scroll bar's
    // width kept free so that the columns never need a horizontal one.
    const int frame = 2 * ListView1->frameWidth();
    const int scrollBar = ListView1->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ListView1);
    const int room = std::max(listRect.width() - frame - scrollBar, 1);
    double baseTotal = 0;
    for (const double w : BaseWidths)
        baseTotal += w;
    std::array<int, std::size(BaseWidths)> widths{};
    int used = 0;
    for (int k = 0; k < int(std::size(BaseWidths)); ++k) {
        widths[size_t(k)] = k + 1 < int(std::size(BaseWidths)) ? int(room * BaseWidths[k] / baseTotal) : room - used;
        used += widths[size_t(k)];
        ListView1->setColumnWidth(k, widths[size_t(k)]);
    }

    QFont font = ListView1->font();
    font.setPointSizeF(fittingPointSize(std::max(1.0, innerWidth / 1200), widths));
    ListView1->setFont(font);
    Picture1->setFont(font);

    fitRows();

    // Hold what a resize up to the height of the screens may show, at the
    // smallest row pitch; never less than before.
    const QScreen* s = screen();
    const double screenHeight = s ? twips::yFromPixels(s->availableVirtualGeometry().height(), this) : 0;
    const int screenRows = int(std::ceil(screenHeight / EmptyRowHeight));
    m_model->setCapacity(std::max({m_model->capacity(), int(m_main.state().VisibleRows()), screenRows}));
    m_laidOutSize = size();
    return true;
}

// The largest size up to `wanted` at which each column holds its header and
// the texts it shows (the widest a date, card or spark count can be, and the
// zone and description texts held now).
double frmCurrentEvents::fittingPointSize(double wanted, const std::array<int, 5>& widths) const
{
    QStyle* style = ListView1->style();
    const int cellPadding = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, ListView1) + 1) + 2;
    const int headerPadding = 2 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, ListView1->header()) + 4;
    // Each text once: the held rows repeat a few zone names and descriptions.
    std::array<QSet<QString>, std::size(BaseWidths)> texts{
        QSet<QString>{QCoreApplication::translate("EventPipeline", "Sum"), QStringLiteral("88")}, {}, {}, QSet<QString>{QStringLiteral("00/00/0000 00:00:00:00")}, QSet<QString>{QStringLiteral("888888")}};
    for (int i = 0; i < m_model->heldCount(); ++i) {
        texts[CurrentEventsModel::ZoneColumn].insert(m_model->held(i).zone);
        texts[CurrentEventsModel::DescriptionColumn].insert(m_model->held(i).description);
    }
    const auto fits = [&](double points) {
        QFont f = ListView1->font();
        f.setPointSizeF(points);
        const QFontMetrics metrics(f);
        QFont headerFont = f;
        headerFont.setBold(ListView1->header()->font().bold());
        const QFontMetrics headerMetrics(headerFont);
        for (size_t k = 0; k < texts.size(); ++k) {
            const QString header = m_model->headerData(int(k), Qt::Horizontal).toString();
            if (headerMetrics.horizontalAdvance(header) + headerPadding > widths[k])
                return false;
            for (const QString& t : texts[k])
                if (metrics.horizontalAdvance(t) + cellPadding > widths[k])
                    return false;
        }
        return true;
    };
    double points = wanted;
    while (points > MinimumPointSize && !fits(points))
        points = std::max(MinimumPointSize, points - 0.25);
    return points;
}

// VisibleRows: the rows of the list's font that fit below the header. A
// shown row gives the height; an empty list asks the delegate for the
// height of a row of sample texts.
void frmCurrentEvents::fitRows()
{
    int rowHeight = 0;
    if (m_model->rowCount() > 0) {
        ListView1->doItemsLayout();
        rowHeight = ListView1->visualRect(m_model->index(0, 0)).height();
    }
    if (rowHeight <= 0) {
        QStyleOptionViewItem option;
        option.initFrom(ListView1);
        option.font = ListView1->font();
        option.fontMetrics = QFontMetrics(option.font);
        option.text = QStringLiteral("00/00/0000 00:00:00:00");
        option.features = QStyleOptionViewItem::HasDisplay;
        rowHeight = ListView1->style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), ListView1).height();
    }
    rowHeight = std::max(rowHeight, 1);
    const int header = ListView1->header()->isHidden() ? 0 : ListView1->header()->sizeHint().height();
    const int room = ListView1->height() - 2 * ListView1->frameWidth() - header;
    const int fit = std::max(room / rowHeight, 1);
    m_main.state().setVisibleRows(qint16(std::min(fit, int(std::numeric_limits<qint16>::max()))));
}

// After a load: the rows shown now may be taller than the list was laid
// out for (a font without the row's characters); the count follows them.
void frmCurrentEvents::refitShownRows()
{
    if (m_model->rowCount() == 0)
        return;
    const int before = m_main.state().VisibleRows();
    fitRows();
    const int after = m_main.state().VisibleRows();
    if (after != before && m_model->rowCount() > after)
        m_model->showNewest(after);
    followNewest(true);
}

// The newest row in view: after every load, and when new rows arrive while
// the list is at its end or a new row is an alarm or a trouble (an operator
// who scrolled up to read is brought back down for those).
void frmCurrentEvents::followNewest(bool force)
{
    if (!force && !m_following)
        return;
    m_scrolling = true;
    ListView1->scrollToBottom();
    m_scrolling = false;
    m_following = true;
}

// The newest rows are shown again from the model; states, panels, sounds
// and live printing are left alone.
void frmCurrentEvents::reloadAfterResize()
{
    clearList();
    Resizing = true;
    const CBVDatabase* db = m_main.databaseIfAny();
    if (db && db->CurrentIndex != 0 && m_model->holds(db->CurrentIndex, db->ProfilePath))
        m_model->showNewest(m_main.state().VisibleRows());
    Resizing = false;
    refitShownRows();
}

void frmCurrentEvents::resizeEvent(QResizeEvent* event)
{
    QMdiSubWindow::resizeEvent(event);
    if (!m_loaded || isMinimized() || size() == m_laidOutSize)
        return;
    if (layoutForSize())
        reloadAfterResize();
}

void frmCurrentEvents::closeEvent(QCloseEvent* event)
{
    try {
        SettingsStore& settings = *m_main.platform().settings;
        const QString s = QStringLiteral("Settings");
        settings.write(s, QString::fromLatin1(PositionKeys[0]), twips::text(twips::xFromPixels(x(), this)));
        settings.write(s, QString::fromLatin1(PositionKeys[1]), twips::text(twips::yFromPixels(y(), this)));
        settings.write(s, QString::fromLatin1(PositionKeys[2]), twips::text(twips::xFromPixels(width(), this)));
        settings.write(s, QString::fromLatin1(PositionKeys[3]), twips::text(twips::yFromPixels(height(), this)));
    } catch (const Failure& f) {
        m_main.ShowCommonError(f.number(), f.description());
    }
    QMdiSubWindow::closeEvent(event);
}

// Left button: the row under the pointer is selected, on a press and while
// dragging. Where there is no row nothing happens. (The right button and
// the menu keys are the pop-up's: ListPopup.)
bool frmCurrentEvents::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != ListView1->viewport())
        return QMdiSubWindow::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton)
            return !ListView1->indexAt(mouse->position().toPoint()).isValid();
        return false;
    }
    if (event->type() == QEvent::MouseMove) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->buttons() & Qt::LeftButton) {
            selectRowAt(mouse->position().toPoint());
            return true;
        }
    }
    return QMdiSubWindow::eventFilter(watched, event);
}

void frmCurrentEvents::selectRowAt(const QPoint& viewportPos)
{
    const QModelIndex index = ListView1->indexAt(viewportPos);
    if (index.isValid())
        ListView1->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

} // namespace tarn
