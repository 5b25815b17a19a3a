#include "reports/frmEventFilter.h"
#include "data/CBVDatabase.h"
#include "data/CBrandvaleServer.h"
#include "data/history/MaskPairing.h"
#include "platform/Failure.h"
#include "platform/PlatformServices.h"
#include "platform/Prompt.h"
#include "reports/frmReport.h"
#include "reports/frmViewReport.h"
#include "windows/CheckAllList.h"
#include "windows/HelpKey.h"
#include "windows/MainWindow.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarn {

frmEventFilter::frmEventFilter(frmReport& zonePage) : QDialog(zonePage.mainWindow().asWidget()), m_zonePage(&zonePage)
{
    setObjectName(QStringLiteral("frmEventFilter"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Choose Events"));
    addHelpKey(this, [this] {
        if (m_zonePage)
            m_zonePage->mainWindow().ShowHelp(frmReport::HelpTopic);
    });
    Label1 = new QLabel(tr("Check the box next to each Event Type you want included in the Report."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    m_checks = new CheckAllList(QStringLiteral("lstEventList"), CheckAllList::CurrentOnCheckAll::Keep, this);
    lstEventList = m_checks->list();
    auto button = [this](const char* name, const char* caption) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    btnBack = button("btnBack", "&Back");
    btnContinue = button("btnContinue", "&Create Report");
    btnCancel = button("btnCancel", "Cancel");
    btnContinue->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(m_checks, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnBack);
    buttons->addStretch();
    buttons->addWidget(btnContinue);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    resize(440, 500);

    connect(btnBack, &QPushButton::clicked, this, [this] { btnBack_Click(); });
    connect(btnContinue, &QPushButton::clicked, this, [this] { btnContinue_Click(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancel_Click(); });
}

frmEventFilter::~frmEventFilter() = default;

void frmEventFilter::Form_Load()
{
    MainWindow& main = m_zonePage->mainWindow();
    const QRect frame = main.asWidget()->geometry();
    move(frame.x() + frame.width() / 2 - width() / 2, frame.y() + frame.height() / 2 - height() / 2);
    m_codes = QStringList{QString()};
    lstEventList->clear();
    try {
        CBrandvaleServer& bvs = main.server();
        setWindowTitle(tr("Choose Events ->  ") + main.database().ProfileName);
        const std::optional<RecordSet> codes = bvs.GetEventCodes();
        if (!codes && main.database().requestCancelled())
            return; // the wait was cancelled: the list stays empty
        const std::optional<RecordSet> mask = bvs.GetEventMask();
        if (!mask && main.database().requestCancelled())
            return;
        if (!codes || !mask)
            throw Failure(err::ObjectNotSet, tr("Object variable or With block variable not set"));
        const int code = codes->requireColumn(QStringLiteral("EventCodeId"));
        const int description = 2; // the code's own description, the third column
        // Marks are paired with the codes by code, never by position.
        const QList<bool> marks = history::maskMarksByCode(*codes, *mask);
        for (int r = 0; r < codes->RecordCount(); ++r) {
            if (r >= MaxCodes)
                throw Failure(err::SubscriptRange, tr("Subscript out of range"));
            auto* item = new QListWidgetItem(QLatin1Char(' ') + codes->textAt(r, description), lstEventList);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(marks.value(r) ? Qt::Checked : Qt::Unchecked);
            m_codes << codes->textAt(r, code);
        }
        if (lstEventList->count() > 0)
            lstEventList->setCurrentRow(0);
    } catch (const Failure& f) {
        showError(f.number(), f.description());
    }
}

void frmEventFilter::btnCheckAll_Click()
{
    m_checks->checkAll();
}

void frmEventFilter::btnUncheckAll_Click()
{
    m_checks->uncheckAll();
}

void frmEventFilter::btnContinue_Click()
{
    try {
        QString filter;
        for (int k = 0; k < lstEventList->count(); ++k)
            if (lstEventList->item(k)->checkState() == Qt::Checked)
                filter += QLatin1Char('\'') + m_codes.value(k + 1) + QStringLiteral("',");
        if (filter.isEmpty()) {
            m_zonePage->mainWindow().platform().prompt->message(tr("Please select at least one event type."),
                                                                MsgIcon::None, MsgButtons::Ok, QString());
            return;
        }
        filter.chop(1);
        EventFilter = filter;
        QPointer<frmEventFilter> self(this);
        hide();
        if (m_zonePage)
            m_zonePage->openReportView();
        if (self)
            hide();
    } catch (const Failure& f) {
        showError(f.number(), f.description());
    }
}

void frmEventFilter::btnBack_Click()
{
    // The zone page is shown again before this one is hidden. Closing here would close the zone
    // page as well.
    if (m_zonePage)
        m_zonePage->showAgain();
    hide();
}

void frmEventFilter::showError(long number, const QString& description)
{
    m_zonePage->mainWindow().platform().prompt->message(wizardErrorText(tr("Zone Filter"), number, description),
                                                        MsgIcon::Exclamation, MsgButtons::Ok, QString());
}

// Closing the event page closes the zone page, which closes the report view.
void frmEventFilter::closeEvent(QCloseEvent* event)
{
    // The flag is set first, so that it already reads true while the zone page closes. The zone
    // page's own flag is tested so that a close begun there is not sent back to it, which would
    // have the two pages closing each other in turn.
    m_closing = true;
    if (m_zonePage && !m_zonePage->closing())
        m_zonePage->close();
    event->accept();
}

} // namespace tarn
