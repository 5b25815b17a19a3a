// The current events window itself: its list, opening, size rules, closing
// and mouse handling. The event logic is in CurrentEventsAdvance.cpp.
#include "live/frmCurrentEvents.h"
#include "live/CurrentEventsModel.h"
#include "data/CBVDatabase.h"
#include "data/CBrandvaleServer.h"
#include "platform/Failure.h"
#include "platform/PlatformServices.h"
#include "platform/SettingsStore.h"
#include "platform/StoredValues.h"
#include "windows/MainWindow.h"
#include "windows/ShellState.h"
#include "windows/StoredPlacement.h"
#include "windows/Twips.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QTreeView>

#include <algorithm>
#include <cmath>

namespace tarn {

namespace {

// Column widths in twips at the smallest window width (the headers are the
// model's).
const double BaseWidths[] = {555, 2850, 2750, 2105, 700};

constexpr double MinimumWidth = 9400, MinimumHeight = 4000;
constexpr double ListMargin = 120, ListInset = 300;
constexpr double EmptyRowHeight = 200;

// Saved position and size (twips) and their defaults.
const char* const PositionKeys[] = {"CurrentEventsLeft", "CurrentEventsTop", "CurrentEventsWidth", "CurrentEventsHeight"};
constexpr double PositionDefaults[] = {0, 0, 9400, 3000};

} // namespace

frmCurrentEvents::frmCurrentEvents(MainWindow& main)
    : m_main(main), m_model(&CurrentEventsModel::of(*main.asWidget()))
{
    setObjectName(QStringLiteral("frmCurrentEvents"));
    setWindowTitle(QStringLiteral("Current Events Window"));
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
    ListView1->viewport()->installEventFilter(this);
    Picture1 = new QFrame(client);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->hide();
    setWidget(client);

    setMinimumSize(twips::toPixelsAtLeast(MinimumWidth, twips::dpiX(this)),
                   twips::toPixelsAtLeast(MinimumHeight, twips::dpiY(this)));
}

frmCurrentEvents::~frmCurrentEvents() = default;

void frmCurrentEvents::Form_Load(int handedOver)
{
    for (int k = 0; k < int(std::size(BaseWidths)); ++k)
        ListView1->setColumnWidth(k, twips::xToPixels(BaseWidths[k], this));
    clearList();

    // The window is shown even when the load fails; the failure goes on to
    // the caller's error box.
    struct ShowAtEnd {
        frmCurrentEvents* window;
        ~ShowAtEnd()
        {
            window->Reloading = false;
            window->m_loaded = true;
            window->show();
        }
    } showAtEnd{this};

    // A stored value that cannot be used gives its default and is said
    // without waiting; the window opens all the same.
    StoredValues values(*m_main.platform().settings);
    applyPlacement(*this, readPlacement(values, this, PositionKeys, PositionDefaults));
    m_main.noteSettingProblems(values.problems());
    layoutForSize();

    Resizing = false;
    InitializeVaribles();

    CBVDatabase& db = m_main.database();
    if (db.CurrentIndex != 0) {
        Reloading = true;
        const int visible = std::max<int>(m_main.state().VisibleRows(), 0);
        const int handed = std::max(handedOver, 0);
        if (m_model->holds(db.CurrentIndex, db.ProfilePath)) {
            // Opened again: the held rows are the newest events seen, and the
            // handed-over ones (if any) follow them.
            const int reloaded = std::max(visible - handed, 0);
            m_model->showNewest(reloaded);
            replayHeld(reloaded);
            if (handed > 0)
                advanceNew(handed);
        } else if (handed > 0) {
            loadAfresh(std::max(visible, handed), NewRows::AboveLastSeen, db.NumberofEvents(db.CurrentIndex));
        } else {
            loadAfresh(visible, NewRows::None, 0);
        }
        Reloading = false;
    }
}

void frmCurrentEvents::clearList()
{
    m_model->clearShown();
}

// Lays the list out for the window's size and works out how many rows fit.
// Returns false when the window is minimised (nothing happens then).
bool frmCurrentEvents::layoutForSize()
{
    if (isMinimized())
        return false;
    const QSize inner = contentsRect().size();
    const double innerWidth = twips::xFromPixels(inner.width(), this);
    const double innerHeight = twips::yFromPixels(inner.height(), this);
    const double listWidth = innerWidth - ListInset;
    const double listHeight = innerHeight - ListInset;
    ListView1->setGeometry(twips::xToPixels(ListMargin, this), twips::yToPixels(ListMargin, this),
                           twips::xToPixels(listWidth, this), twips::yToPixels(listHeight, this));

    const double extra = (innerWidth - 9399) / 5;
    for (int k = 0; k < int(std::size(BaseWidths)); ++k)
        ListView1->setColumnWidth(k, twips::xToPixels(extra + BaseWidths[k], this));

    QFont font = ListView1->font();
    font.setPointSizeF(std::max(1.0, innerWidth / 1200));
    ListView1->setFont(font);
    Picture1->setFont(font);

    double rowHeight = EmptyRowHeight;
    if (m_model->rowCount() > 0) {
        ListView1->doItemsLayout();
        rowHeight = twips::yFromPixels(ListView1->visualRect(m_model->index(0, 0)).height(), this);
    }
    const double pitch = rowHeight + twips::perPixel(twips::dpiY(this));
    m_main.state().setVisibleRows(qint16(std::nearbyint((listHeight - 1.5 * pitch) / pitch)));

    // Hold what a resize up to the height of the screens may show, at the
    // smallest row pitch; never less than before.
    const QScreen* s = screen();
    const double screenHeight = s ? twips::yFromPixels(s->availableVirtualGeometry().height(), this) : 0;
    const int screenRows = int(std::ceil(screenHeight / EmptyRowHeight));
    m_model->setCapacity(std::max({m_model->capacity(), int(m_main.state().VisibleRows()), screenRows}));
    m_laidOutSize = size();
    return true;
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
// dragging. Any other button opens the main window's pop-up menu for this
// list. Where there is no row nothing happens.
bool frmCurrentEvents::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != ListView1->viewport())
        return QMdiSubWindow::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton)
            return !ListView1->indexAt(mouse->position().toPoint()).isValid();
        m_main.state().setPopupSource(QStringLiteral("CurrentEvents"));
        m_main.rightClickMenu()->popup(mouse->globalPosition().toPoint());
        return true;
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
