// The right-click menu of the event lists: the selected rows copied to the
// clipboard, or printed through the printer choice window.
#include "shell/BrandvaleForm.h"
#include "data/CBVDatabase.h"
#include "live/frmCurrentEvents.h"
#include "platform/Clipboard.h"
#include "platform/PlatformServices.h"
#include "platform/Printing.h"
#include "reports/frmSelectPrinter.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTreeView>

#include <set>

namespace tarn {

namespace {

// leftJustified pads but does not cut: "Zone 3" gets 30 spaces, while a text of 40 characters
// comes back whole and pushes the columns after it four places to the right.
QString padded(const QString& text)
{
    return text.leftJustified(36, QLatin1Char(' '));
}

} // namespace

// The items are looked up by object name and used unchecked, so m_rightClick must already hold
// actions named "Copy" and "Print" when this runs.
void BrandvaleForm::wireRightClick()
{
    QAction* copy = m_rightClick->findChild<QAction*>(QStringLiteral("Copy"));
    copy->setEnabled(true);
    connect(copy, &QAction::triggered, this, &BrandvaleForm::Copy_Click);
    QAction* print = m_rightClick->findChild<QAction*>(QStringLiteral("Print"));
    print->setEnabled(true);
    connect(print, &QAction::triggered, this, &BrandvaleForm::Print_Click);
    // A function is registered instead of a list pointer, so this works before the current events
    // window exists; the lookup is made afresh at each use.
    registerPopupList(QStringLiteral("CurrentEvents"), [this]() -> QAbstractItemView* {
        return m_currentEvents ? m_currentEvents->list() : nullptr;
    });
}

// A second registration under the same source replaces the first.
void BrandvaleForm::registerPopupList(const QString& source, ListProvider provider)
{
    m_popupLists.insert(source, std::move(provider));
}

// Gives null for a name that is not registered, for an empty provider and for a provider whose
// window is closed; SelectionText turns that null into an empty text.
QAbstractItemView* BrandvaleForm::popupList() const
{
    const auto it = m_popupLists.constFind(PopupSource);
    if (it == m_popupLists.cend() || !*it)
        return nullptr;
    return (*it)();
}

frmSelectPrinter* BrandvaleForm::selectPrinter() const
{
    return m_selectPrinter.data();
}

// One line per selected row, in list order: column 1, a tab, columns 2 and
// 3 padded to 36 characters, column 4, a tab, column 5, CR LF.
QString BrandvaleForm::SelectionText(const QAbstractItemView* list)
{
    if (!list || !list->model() || !list->selectionModel())
        return QString();
    const QAbstractItemModel* model = list->model();
    // A selection holds one index per cell, in the order of selecting. The set folds them to rows
    // and sorts them: rows 7 and 2 with five cells each give ten indexes and the set {2, 7}.
    std::set<int> rows;
    for (const QModelIndex& index : list->selectionModel()->selectedIndexes())
        if (!index.parent().isValid())
            rows.insert(index.row());
    const int columns = model->columnCount();
    QString text;
    for (const int row : rows) {
        // A model with fewer than five columns yields empty cells here, so the tabs and the
        // padding of the line stay in place.
        auto cell = [&](int column) {
            return column < columns ? model->index(row, column).data(Qt::DisplayRole).toString() : QString();
        };
        text += cell(0) + QLatin1Char('\t') + padded(cell(1)) + padded(cell(2)) + cell(3) + QLatin1Char('\t')
            + cell(4) + QStringLiteral("\r\n");
    }
    return text;
}

void BrandvaleForm::Copy_Click()
{
    runCommand(ProcMenuCommand, [&] {
        try {
            const QString text = SelectionText(popupList());
            // Print_Click raises this flag, which turns the same command from copying into
            // printing.
            if (!PrintSelected) {
                if (!m_platform.clipboard)
                    throw Failure(err::ObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
                m_platform.clipboard->clear();
                m_platform.clipboard->setText(text);
                return;
            }
            printSelection(text);
        } catch (...) {
            // A printout that failed is over: the next Copy copies again.
            PrintSelected = false;
            throw;
        }
    });
}

// Each copy is printed by this loop (the job itself is one copy); pending
// input runs between copies so that Cancel in the printer choice window
// discards the printout.
void BrandvaleForm::printSelection(const QString& text)
{
    Printers& p = printers();
    database(); // no printout without a database object
    // The text ends in CR LF, so "a\r\nb\r\n" splits into "a", "b" and an empty piece that would
    // print as a blank line. An empty selection leaves no lines, and the page carries its header
    // alone.
    QStringList lines = text.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();

    std::unique_ptr<PrintJob> job = p.begin(p.current(), 1, p.leftInches);
    // A copy count of zero or less still prints once.
    const int copies = std::max(p.copies, 1);
    for (int copy = 1; copy <= copies; ++copy) {
        PrintFont font;
        font.name = QStringLiteral("Courier");
        font.size = 8;
        // "Zone" with 32 spaces and "Event Description" (17 characters) with 19 both make 36, the
        // width used by padded(); change one and the headings no longer stand over their columns.
        printPageHeader(*job, font, QStringLiteral("Card") + QString(4, QLatin1Char(' ')) + QStringLiteral("Zone")
                                        + QString(32, QLatin1Char(' ')) + QStringLiteral("Event Description")
                                        + QString(19, QLatin1Char(' ')) + QStringLiteral("Date       Time        Sparks    "));
        font.bold = false;
        font.underline = false;
        font.italic = false;
        job->setFont(font);
        for (const QString& line : std::as_const(lines))
            job->printLine(line);
        job->newPage();

        QCoreApplication::processEvents();
        // Looked at after each copy, the last included. Both flags are lowered, or the next
        // printout would stop after its first copy and the next Copy would print.
        if (CancelPrint) {
            job->abort();
            CancelPrint = false;
            PrintSelected = false;
            return;
        }
    }
    if (m_selectPrinter)
        m_selectPrinter->hidePrinting();
    job->end();
    PrintSelected = false;
}

// Prints nothing itself: the flag stays raised while the user chooses a printer, until Copy_Click
// ends the printout or fails.
void BrandvaleForm::Print_Click()
{
    PrintSelected = true;
    if (!m_selectPrinter) {
        auto* window = new frmSelectPrinter(*this);
        m_selectPrinter = window;
        window->Form_Load();
    }
    m_selectPrinter->show();
    m_selectPrinter->raise();
    m_selectPrinter->activateWindow();
}

} // namespace tarn
