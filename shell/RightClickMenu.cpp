// The right-click menu of the event lists: the selected rows copied to the
// clipboard, or printed through the printer choice window.
#include "shell/RightClickMenu.h"
#include "platform/Clipboard.h"
#include "platform/Failure.h"
#include "platform/PlatformServices.h"
#include "platform/Printing.h"
#include "reports/frmSelectPrinter.h"
#include "shell/LivePrinter.h"
#include "windows/MainWindow.h"
#include "windows/ShellState.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAction>
#include <QCoreApplication>
#include <QApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>

#include <set>

namespace tarn {

namespace {

// Texts of 36 characters or more are returned whole, not cut, so a long cell moves the rest of its
// line to the right.
QString padded(const QString& text)
{
    return text.leftJustified(36, QLatin1Char(' '));
}

} // namespace

// Watches the keys of the whole program for those of the event lists (the
// lists belong to windows that open and close while the program runs).
class RightClickMenu::Keys : public QObject {
public:
    // The constructor of RightClickMenu passes its QMenu as the parent, so the filter is deleted
    // with that menu and Qt then stops calling it. The RightClickMenu referred to here must live
    // until then.
    Keys(RightClickMenu& menu, QObject* parent) : QObject(parent), m_menu(menu)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        return m_menu.listKey(watched, event);
    }

private:
    RightClickMenu& m_menu;
};

RightClickMenu::RightClickMenu(MainWindow& main, const LivePrinter& pageHead, QWidget* parent)
    : m_main(main), m_pageHead(pageHead), m_menu(new QMenu(parent))
{
    m_keys = new Keys(*this, m_menu);
    // Shown as a pop-up by the event lists, never on the menu bar.
    m_menu->setObjectName(QStringLiteral("RightClick"));
    QAction* copy = m_copy = m_menu->addAction(QCoreApplication::translate("tarn::RightClickMenu", "Copy to Clipboard"));
    copy->setObjectName(QStringLiteral("Copy"));
    QAction* print = m_print = m_menu->addAction(QCoreApplication::translate("tarn::RightClickMenu", "Print Selected"));
    print->setObjectName(QStringLiteral("Print"));
}

void RightClickMenu::registerPopupList(const QString& source, const ListProvider& provider)
{
    m_popupLists.insert(source, provider);
}

// The name is read from the shell state at the moment of the call, so popupFor or listKey must
// have stored the right source before a command uses this.
QAbstractItemView* RightClickMenu::popupList() const
{
    const auto it = m_popupLists.constFind(m_main.state().PopupSource());
    if (it == m_popupLists.cend() || !*it)
        return nullptr;
    return (*it)();
}

bool RightClickMenu::listKey(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QAbstractItemView*>(watched);
    if (!widget)
        return false;
    QString source;
    for (auto it = m_popupLists.cbegin(); it != m_popupLists.cend(); ++it) {
        if (*it && (*it)() == widget) {
            source = it.key();
            break;
        }
    }
    if (source.isEmpty())
        return false;
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->matches(QKeySequence::Copy)) {
        m_main.state().setPopupSource(source);
        if (Clipboard* clipboard = m_main.platform().clipboard) {
            clipboard->clear();
            clipboard->setText(SelectionText(widget));
        }
        return true;
    }
    return false;
}

// One line per selected row, in list order: column 1, a tab, columns 2 and
// 3 padded to 36 characters, column 4, a tab, column 5, CR LF.
QString RightClickMenu::SelectionText(const QAbstractItemView* list)
{
    if (!list || !list->model() || !list->selectionModel())
        return QString();
    const QAbstractItemModel* model = list->model();
    // Selected cells become distinct row numbers in ascending order, whatever the order of
    // selecting; child rows are left out because cell() reads top-level rows.
    std::set<int> rows;
    for (const QModelIndex& index : list->selectionModel()->selectedIndexes())
        if (!index.parent().isValid())
            rows.insert(index.row());
    const int columns = model->columnCount();
    QString text;
    for (const int row : rows) {
        auto cell = [&](int column) {
            return column < columns ? model->index(row, column).data(Qt::DisplayRole).toString() : QString();
        };
        text += cell(0) + QLatin1Char('\t') + padded(cell(1)) + padded(cell(2)) + cell(3) + QLatin1Char('\t')
            + cell(4) + QStringLiteral("\r\n");
    }
    return text;
}

void RightClickMenu::copySelection()
{
    ShellState& state = m_main.state();
    try {
        const QString text = SelectionText(popupList());
        if (!state.PrintSelected()) {
            Clipboard* clipboard = m_main.platform().clipboard;
            if (!clipboard)
                throw Failure(err::ObjectNotSet, QCoreApplication::translate("tarn::RightClickMenu", "Object variable or With block variable not set"));
            clipboard->clear();
            clipboard->setText(text);
            return;
        }
        printSelection(text);
    } catch (...) {
        // A printout that failed is over: the next Copy copies again.
        state.setPrintSelected(false);
        throw;
    }
}

// Each copy is printed by this loop (the job itself is one copy); pending
// input runs between copies so that Cancel in the printer choice window
// discards the printout.
void RightClickMenu::printSelection(const QString& text)
{
    ShellState& state = m_main.state();
    Printers& p = m_pageHead.printers();
    m_main.database(); // no printout without a database object
    // The closing CR LF of the last row leaves an empty piece at the end, which is removed so that
    // no blank line is printed.
    QStringList lines = text.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();

    std::unique_ptr<PrintJob> job = p.begin(p.current(), 1, p.leftInches);
    const int copies = std::max(p.copies, 1);
    for (int copy = 1; copy <= copies; ++copy) {
        PrintFont font;
        font.name = QStringLiteral("Courier");
        font.size = 8;
        // Both wide headings fill 36 characters, 4 + 32 and 17 + 19, to match padded().
        m_pageHead.printPageHeader(*job, font,
                                   QStringLiteral("Card") + QString(4, QLatin1Char(' ')) + QStringLiteral("Zone")
                                       + QString(32, QLatin1Char(' ')) + QStringLiteral("Event Description")
                                       + QString(19, QLatin1Char(' '))
                                       + QStringLiteral("Date       Time        Sparks    "));
        // The rows print plain, whatever style the page header left in the font.
        font.bold = false;
        font.underline = false;
        font.italic = false;
        job->setFont(font);
        for (const QString& line : std::as_const(lines))
            job->printLine(line);
        job->newPage();

        // Handlers run inside this call, so the choice window can raise CancelPrint or be closed
        // here; that is why the pointer is tested again after the loop.
        QCoreApplication::processEvents();
        if (state.CancelPrint()) {
            job->abort();
            // A request left standing would discard the next printout after its first copy.
            state.setCancelPrint(false);
            state.setPrintSelected(false);
            return;
        }
    }
    if (m_selectPrinter)
        m_selectPrinter->hidePrinting();
    job->end();
    state.setPrintSelected(false);
}

frmSelectPrinter* RightClickMenu::selectPrinter() const
{
    return m_selectPrinter.data();
}

void RightClickMenu::Print_Click()
{
    m_main.state().setPrintSelected(true);
    if (!m_selectPrinter) {
        auto* window = new frmSelectPrinter(m_main);
        // Stored before Form_Load so that selectPrinter() already answers with the window while it
        // loads. The QPointer turns null when the window is deleted, and the next Print makes a
        // new one.
        m_selectPrinter = window;
        window->Form_Load();
    }
    m_selectPrinter->show();
    m_selectPrinter->raise();
    m_selectPrinter->activateWindow();
}

} // namespace tarn
