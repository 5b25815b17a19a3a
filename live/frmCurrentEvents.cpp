// The current events window itself: its list, opening, size rules, closing
// and mouse handling. The event logic is in CurrentEventsAdvance.cpp.
#include "live/frmCurrentEvents.h"
#include "data/CBVDatabase.h"
#include "platform/Failure.h"
#include "platform/PlatformServices.h"
#include "platform/SettingsStore.h"
#include "windows/MainWindow.h"
#include "windows/ShellState.h"
#include "windows/Twips.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>

namespace tarn {

namespace {

struct Column {
    const char* header;
    double baseWidth; // twips at the smallest window width
};

const Column Columns[] = {
    {"Card", 555},
    {"Zone", 2850},
    {"Event Description", 2750},
    {"            Date/Time", 2105},
    {"Sparks", 700},
};

constexpr double MinimumWidth = 9400, MinimumHeight = 4000;
constexpr double ListMargin = 120, ListInset = 300;
constexpr double EmptyRowHeight = 200;

// Saved position and size (twips) and their defaults.
const char* const PositionKeys[] = {"CurrentEventsLeft", "CurrentEventsTop", "CurrentEventsWidth", "CurrentEventsHeight"};
constexpr double PositionDefaults[] = {0, 0, 9400, 3000};

double storedNumber(const SettingsStore& settings, const char* key, double defaultValue)
{
    return settings.readNumber(QStringLiteral("Settings"), QString::fromLatin1(key), defaultValue);
}

} // namespace

frmCurrentEvents::frmCurrentEvents(MainWindow& main) : m_main(main)
{
    setObjectName(QStringLiteral("frmCurrentEvents"));
    setWindowTitle(QStringLiteral("Current Events Window"));
    setAttribute(Qt::WA_DeleteOnClose);

    auto* client = new QWidget;
    client->setObjectName(QStringLiteral("CurrentEventsClient"));
    ListView1 = new QTreeWidget(client);
    ListView1->setObjectName(QStringLiteral("ListView1"));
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
    QStringList headers;
    for (const Column& c : Columns)
        headers << QString::fromLatin1(c.header);
    ListView1->setColumnCount(int(headers.size()));
    ListView1->setHeaderLabels(headers);
    for (int k = 0; k < int(std::size(Columns)); ++k)
        ListView1->setColumnWidth(k, twips::xToPixels(Columns[k].baseWidth, this));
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

    const SettingsStore& settings = *m_main.platform().settings;
    const double left = storedNumber(settings, PositionKeys[0], PositionDefaults[0]);
    const double top = storedNumber(settings, PositionKeys[1], PositionDefaults[1]);
    const double width = storedNumber(settings, PositionKeys[2], PositionDefaults[2]);
    const double height = storedNumber(settings, PositionKeys[3], PositionDefaults[3]);
    move(twips::xToPixels(left, this), twips::yToPixels(top, this));
    resize(twips::xToPixels(width, this), twips::yToPixels(height, this));
    layoutForSize();

    Resizing = false;
    InitializeVaribles();

    CBVDatabase& db = m_main.database();
    if (db.CurrentIndex != 0) {
        Reloading = true;
        if (handedOver > 0)
            runAdvance(std::max<int>(m_main.state().VisibleRows(), handedOver), NewRows::AboveLastSeen,
                       db.NumberofEvents(db.CurrentIndex));
        else
            Advance_Event();
        Reloading = false;
    }
}

void frmCurrentEvents::clearList()
{
    ListView1->clear();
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
    for (int k = 0; k < int(std::size(Columns)); ++k)
        ListView1->setColumnWidth(k, twips::xToPixels(extra + Columns[k].baseWidth, this));

    QFont font = ListView1->font();
    font.setPointSizeF(std::max(1.0, innerWidth / 1200));
    ListView1->setFont(font);
    Picture1->setFont(font);

    double rowHeight = EmptyRowHeight;
    if (QTreeWidgetItem* first = ListView1->topLevelItem(0)) {
        ListView1->doItemsLayout();
        rowHeight = twips::yFromPixels(ListView1->visualItemRect(first).height(), this);
    }
    const double pitch = rowHeight + twips::perPixel(twips::dpiY(this));
    m_main.state().setVisibleRows(qint16(std::nearbyint((listHeight - 1.5 * pitch) / pitch)));
    m_laidOutSize = size();
    return true;
}

void frmCurrentEvents::reloadAfterResize()
{
    clearList();
    Resizing = true;
    runAdvance(m_main.state().VisibleRows(), NewRows::None, 0);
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
            return ListView1->itemAt(mouse->position().toPoint()) == nullptr;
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
    if (QTreeWidgetItem* item = ListView1->itemAt(viewportPos))
        item->setSelected(true);
}

} // namespace tarn
