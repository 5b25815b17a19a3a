#include "reports/frmReport.h"
#include "config/ConfigDocument.h"
#include "data/CBVDatabase.h"
#include "data/CBrandvaleServer.h"
#include "platform/Clock.h"
#include "platform/Failure.h"
#include "platform/PlatformServices.h"
#include "platform/Prompt.h"
#include "reports/frmEventFilter.h"
#include "reports/frmViewReport.h"
#include "windows/CheckAllList.h"
#include "windows/HelpKey.h"
#include "windows/MainWindow.h"

#include <QCoreApplication>
#include <QCloseEvent>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>

namespace tarn {

namespace {
const QString PickerFormat = QStringLiteral("  M/dd/yyyy  h:mm:ss  AP");
}

QString wizardErrorText(const QString& area, long number, const QString& description)
{
    return QCoreApplication::translate("tarn::frmReport", "There was an Error with ") + area + QCoreApplication::translate("tarn::frmReport", "!\r\nError# ") + QString::number(number)
        + QStringLiteral("  ") + description;
}

frmReport::frmReport(MainWindow& main, ShowChild showChild)
    : QDialog(main.asWidget()), m_main(main), m_showChild(std::move(showChild))
{
    setObjectName(QStringLiteral("frmReport"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Create a Report"));
    addHelpKey(this, [this] { m_main.ShowHelp(HelpTopic); });

    auto picker = [this](const char* name) {
        auto* p = new QDateTimeEdit(this);
        p->setObjectName(QString::fromLatin1(name));
        p->setDisplayFormat(PickerFormat);
        p->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        p->setCalendarPopup(true);
        return p;
    };
    lblStartDate = new QLabel(tr("Start Date/Time:"), this);
    lblStartDate->setObjectName(QStringLiteral("lblStartDate"));
    dtStartDate = picker("dtStartDate");
    lblEndDate = new QLabel(tr("End Date/Time:"), this);
    lblEndDate->setObjectName(QStringLiteral("lblEndDate"));
    dtEndDate = picker("dtEndDate");
    lblChooseZones = new QLabel(tr("Choose Zones to Include:"), this);
    lblChooseZones->setObjectName(QStringLiteral("lblChooseZones"));
    m_checks = new CheckAllList(QStringLiteral("lstZoneList"), CheckAllList::CurrentOnCheckAll::Clear, this);
    lstZoneList = m_checks->list();
    auto button = [this](const char* name, const char* caption) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    btnContinue = button("btnContinue", "&Continue");
    btnCancel = button("btnCancel", "Cancel");
    btnContinue->setDefault(true);

    auto* grid = new QGridLayout(this);
    grid->addWidget(lblStartDate, 0, 0);
    grid->addWidget(dtStartDate, 0, 1);
    grid->addWidget(lblEndDate, 1, 0);
    grid->addWidget(dtEndDate, 1, 1);
    grid->addWidget(lblChooseZones, 2, 0, 1, 2);
    grid->addWidget(m_checks, 3, 0, 2, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnContinue);
    buttons->addWidget(btnCancel);
    grid->addLayout(buttons, 5, 0, 1, 2);
    resize(420, 460);

    connect(btnContinue, &QPushButton::clicked, this, [this] { btnContinue_Click(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancel_Click(); });
    connect(dtStartDate, &QDateTimeEdit::dateTimeChanged, this, [this] { dtStartDate_Change(); });
    connect(dtEndDate, &QDateTimeEdit::dateTimeChanged, this, [this] { dtEndDate_Change(); });
}

frmReport::~frmReport() = default;

frmEventFilter* frmReport::eventPage() const
{
    return m_eventPage;
}

frmViewReport* frmReport::reportView() const
{
    return m_reportView;
}

void frmReport::centre()
{
    const QRect frame = m_main.asWidget()->geometry();
    move(frame.x() + frame.width() / 2 - width() / 2, frame.y() + frame.height() / 2 - height() / 2);
}

bool frmReport::Form_Load()
{
    centre();
    try {
        CBrandvaleServer& bvs = m_main.server();
        setWindowTitle(tr("Create a Report -> ") + m_main.database().ProfileName);

        // The earliest stored event starts the span; the present ends it.
        const QString earliestText = bvs.GetEarliestEventDate();
        if (earliestText.isEmpty() && m_main.database().requestCancelled())
            return false; // the wait was cancelled: nothing to say
        const QDateTime earliest = QLocale(QLocale::English, QLocale::UnitedStates)
                                       .toDateTime(earliestText, QStringLiteral("M/d/yyyy h:mm:ss AP"));
        if (!earliest.isValid())
            throw Failure(err::TypeMismatch, tr("Type mismatch"));
        QDateTime now = m_main.platform().clock ? m_main.platform().clock->now() : QDateTime::currentDateTime();
        now = QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
        if (now < earliest)
            now = earliest; // a station clock ahead of this computer's
        {
            const QSignalBlocker b1(dtStartDate), b2(dtEndDate);
            dtStartDate->setDateTimeRange(earliest, now);
            dtStartDate->setDateTime(earliest);
            dtEndDate->setDateTimeRange(earliest, now);
            dtEndDate->setDateTime(now);
        }

        lstZoneList->clear();
        auto add = [this](const QString& text, int value) {
            auto* item = new QListWidgetItem(text, lstZoneList);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Checked);
            item->setData(Qt::UserRole, value);
        };
        add(tr("Summation Controller"), -1);
        const config::XmlDocument zones(bvs.GetZoneConfig());
        for (const config::XmlNode& zone : zones.selectNodes(QStringLiteral("//Zone"))) {
            const int number = bvs.GetNumberFromID(zone.attribute(QStringLiteral("zoneID")).text());
            const QString description = bvs.DecryptText(zone.selectSingleNode(QStringLiteral("Description")).text());
            add(tr("Zone ") + QString::number(number) + QLatin1Char('-') + description, number);
        }
    } catch (const Failure& f) {
        showError(f.number(), f.description());
        return false;
    }
    return true;
}

QDateTime frmReport::startMoment() const
{
    return dtStartDate->dateTime();
}

QDateTime frmReport::endMoment() const
{
    return dtEndDate->dateTime();
}

void frmReport::dtStartDate_Change()
{
    // The start may go no later than the end, and the end no earlier than the start. As the two
    // are in order already, moving the limits changes neither value, so the handlers don't set
    // each other off.
    dtStartDate->setMaximumDateTime(dtEndDate->dateTime());
    dtEndDate->setMinimumDateTime(dtStartDate->dateTime());
}

void frmReport::dtEndDate_Change()
{
    dtEndDate->setMinimumDateTime(dtStartDate->dateTime());
    dtStartDate->setMaximumDateTime(dtEndDate->dateTime());
}

void frmReport::btnCheckAll_Click()
{
    m_checks->checkAll();
}

void frmReport::btnUncheckAll_Click()
{
    m_checks->uncheckAll();
}

void frmReport::btnContinue_Click()
{
    try {
        QString filter;
        qint16 count = 0;
        if (lstZoneList->count() > 0 && lstZoneList->item(0)->checkState() == Qt::Checked)
            filter = QStringLiteral("-1,");
        for (int i = 1; i < lstZoneList->count(); ++i) {
            const QListWidgetItem* item = lstZoneList->item(i);
            if (item->checkState() != Qt::Checked)
                continue;
            filter += QString::number(item->data(Qt::UserRole).toInt()) + QLatin1Char(',');
            ++count;
        }
        if (filter.endsWith(QLatin1Char(',')))
            filter.chop(1);
        ZoneFilter = filter;
        ZoneCount = count;
        if (filter.isEmpty()) {
            m_main.platform().prompt->message(tr("You did not select any Zones!"), MsgIcon::None,
                                              MsgButtons::Ok, QString());
            return;
        }
        if (!m_eventPage) {
            auto* page = new frmEventFilter(*this);
            m_eventPage = page;
            page->Form_Load();
        }
        if (!m_eventPage)
            return;
        m_eventPage->show();
        m_eventPage->raise();
        m_eventPage->activateWindow();
        hide();
    } catch (const Failure& f) {
        showError(f.number(), f.description());
    }
}

void frmReport::showAgain()
{
    show();
    raise();
    activateWindow();
}

bool frmReport::openReportView()
{
    auto* view = new frmViewReport(m_main, *this);
    // Stored before the view is shown and loaded, so that closing the wizard meanwhile reaches the
    // view too.
    m_reportView = view;
    if (m_showChild)
        m_showChild(view);
    else
        view->show();
    // The view is on screen before it loads. It may be gone when this call returns, hence the test
    // of the QPointer ahead of Cancel.
    view->Form_Load();
    if (m_reportView && !m_reportView->Cancel)
        return true;
    close(); // cancelled or nothing found: the whole wizard goes
    return false;
}

void frmReport::showError(long number, const QString& description)
{
    m_main.platform().prompt->message(wizardErrorText(tr("Event Filter"), number, description),
                                      MsgIcon::Exclamation, MsgButtons::Ok, QString());
}

// Closing the zone page closes the event page and the report view.
void frmReport::closeEvent(QCloseEvent* event)
{
    // Set before the other windows are closed, so code that runs during their closing sees
    // closing() as true. The isClosing() tests keep a window that is already closing, and perhaps
    // started this, from being closed a second time.
    m_closing = true;
    if (m_eventPage && !m_eventPage->isClosing())
        m_eventPage->close();
    if (m_reportView && !m_reportView->isClosing())
        m_reportView->closeView();
    event->accept();
}

} // namespace tarn
