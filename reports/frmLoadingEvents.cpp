#include "reports/frmLoadingEvents.h"
#include "windows/MainWindow.h"
#include "windows/ShellState.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarn {

frmLoadingEvents::frmLoadingEvents(MainWindow& main, bool* reportCancel)
    : QDialog(main.asWidget()), m_main(main), m_reportCancel(reportCancel)
{
    setObjectName(QStringLiteral("frmLoadingEvents"));
    setWindowTitle(tr("Loading Report"));
    setWindowModality(Qt::ApplicationModal);
    Label1 = new QLabel(tr("Loading Report... Please Wait."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(false);
    btnCancel = new QPushButton(tr("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(ProgressBar1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnCancel);
    buttons->addStretch();
    layout->addLayout(buttons);
    setMinimumWidth(360);
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancel_Click(); });
}

void frmLoadingEvents::Form_Load()
{
    // The size is settled first, because the centring below works with width() and height().
    adjustSize();
    const QWidget* frame = m_main.asWidget();
    const QRect inner = frame->geometry();
    move(inner.x() + inner.width() / 2 - width() / 2, inner.y() + inner.height() / 2 - height() / 2);
}

void frmLoadingEvents::setLabel(const QString& text)
{
    Label1->setText(text);
    adjustSize();
}

QString frmLoadingEvents::labelText() const
{
    return Label1->text();
}

// The bar works in ints; a long operation's counts are scaled to it.
int frmLoadingEvents::scaled(qint64 value) const
{
    // Range and value both pass through here, so they share one scale. With a maximum of 4000000,
    // a value of 1000000 becomes 250000 of 1000000.
    if (m_maximum <= 1000000)
        return int(value);
    return int(value * 1000000 / m_maximum);
}

void frmLoadingEvents::setMaximum(qint64 maximum)
{
    // A negative maximum becomes 0, which keeps the bounds of the clamp in setValue in order.
    // QProgressBar shows a range of 0 to 0 as a busy indicator.
    m_maximum = std::max<qint64>(maximum, 0);
    ProgressBar1->setRange(0, scaled(m_maximum));
}

void frmLoadingEvents::setValue(qint64 value)
{
    m_value = std::clamp<qint64>(value, 0, m_maximum);
    ProgressBar1->setValue(scaled(m_value));
}

void frmLoadingEvents::btnCancel_Click()
{
    // A handler replaces both flags, so neither is raised when one is set.
    if (m_cancelHandler) {
        m_cancelHandler();
        return;
    }
    if (m_reportCancel)
        *m_reportCancel = true;
    m_main.state().setCancelBackup(true);
}

void frmLoadingEvents::processPendingEvents()
{
    // The 5 ms limit hands control back to the operation even while events keep arriving.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void frmLoadingEvents::finish()
{
    // Set before close(), which runs closeEvent at once; without it the close would count as
    // Cancel and be ignored.
    m_closingByProgram = true;
    close();
}

// The frame's close button and Escape count as Cancel: the window stays
// until the operation has stopped.
void frmLoadingEvents::closeEvent(QCloseEvent* event)
{
    if (m_closingByProgram) {
        event->accept();
        return;
    }
    btnCancel_Click();
    event->ignore();
}

void frmLoadingEvents::keyPressEvent(QKeyEvent* event)
{
    // Escape ends here, since QDialog would answer it with reject() and hide the window while the
    // operation still runs.
    if (event->key() == Qt::Key_Escape) {
        btnCancel_Click();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace tarn
