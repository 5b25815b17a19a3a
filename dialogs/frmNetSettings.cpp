#include "dialogs/frmNetSettings.h"
#include "data/CBVDatabase.h"
#include "data/CBrandvaleServer.h"
#include "platform/Failure.h"
#include "platform/PlatformServices.h"
#include "platform/ProgramPaths.h"
#include "platform/Prompt.h"
#include "platform/SettingsStore.h"
#include "platform/WaveFile.h"
#include "windows/MainWindow.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSaveFile>
#include <QTimer>
#include <QVBoxLayout>

#include <limits>

namespace tarn {

namespace {

// Fills the time-out box while the main window has no database object to ask. The hint under that
// box names the same number as text, so the two change together.
constexpr int DefaultTimeout = 200;

// A box's text as a whole 32-bit number.
qint64 wholeNumber(const QString& text)
{
    // The bounds are those of a 32-bit int, but the value stays a qint64 until the dialog's range
    // check has passed; only then is it narrowed with int().
    return textToWhole(text, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
}

} // namespace

void writeCustomerIni(const QString& path, int rate, int timeout)
{
    QFile old(path);
    if (!QFileInfo(path).isFile())
        throw Failure(err::FileNotFound, QCoreApplication::translate("tarn::frmNetSettings", "File not found: ") + path);
    if (!old.open(QIODevice::ReadOnly))
        throw Failure(err::FileAccess, QCoreApplication::translate("tarn::frmNetSettings", "Path/File access error: %1 (%2)").arg(path, old.errorString()));
    // Line 1 as it stands, whatever bytes it holds, without its line end.
    QByteArray first = old.readLine(1024 * 1024);
    old.close();
    if (first.endsWith('\n'))
        first.chop(1);
    if (first.endsWith('\r'))
        first.chop(1);

    QSaveFile file(path);
    const QByteArray content = first + "\r\nNetwork = " + QByteArray::number(rate) + "\r\nMaxPing = "
        + QByteArray::number(timeout) + "\r\n";
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        throw Failure(err::FileAccess, QCoreApplication::translate("tarn::frmNetSettings", "Path/File access error: %1 cannot be written (%2)").arg(path, file.errorString()));
}

frmNetSettings::frmNetSettings(MainWindow& main, QWidget* parent)
    : SettingsDialog(main, "frmNetSettings", tr("Network Settings"), parent)
{
    // Digits only: any other character typed or pasted is refused; the
    // editing keys (Delete, Backspace, selecting, cutting, pasting digits)
    // work as in any text box.
    auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    auto box = [&](const char* frameName, const QString& caption, const char* textName, const char* msecsName,
                   const char* noteName, const QString& note, QLineEdit*& text) {
        auto* frame = new QGroupBox(caption, this);
        frame->setObjectName(QString::fromLatin1(frameName));
        text = new QLineEdit(frame);
        text->setObjectName(QString::fromLatin1(textName));
        text->setValidator(digits);
        auto* msecs = new QLabel(tr("msecs"), frame);
        msecs->setObjectName(QString::fromLatin1(msecsName));
        auto* hint = new QLabel(note, frame);
        hint->setObjectName(QString::fromLatin1(noteName));
        auto* row = new QHBoxLayout;
        row->addWidget(text);
        row->addWidget(msecs);
        auto* layout = new QVBoxLayout(frame);
        layout->addLayout(row);
        layout->addWidget(hint);
        return frame;
    };
    Frame1 = box("Frame1", tr("Polling Rate:"), "Text1", "Label2", "Label3",
                 tr("Default setting is 1000 milliseconds"), Text1);
    Frame2 = box("Frame2", tr("Polling Timeout:"), "Text2", "Label1", "Label4",
                 tr("Default setting is 200 milliseconds"), Text2);

    QPushButton* btnOK = makeButton("btnOK", tr("OK"));
    btnOK->setDefault(true);
    QPushButton* btnCancel = makeButton("btnCancel", tr("Cancel"));
    QPushButton* btnHelp = makeButton("btnHelp", tr("Help"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnHelp);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Frame1);
    layout->addWidget(Frame2);
    layout->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, &frmNetSettings::btnOK_Click);
    connect(btnCancel, &QPushButton::clicked, this, &frmNetSettings::btnCancel_Click);
    connect(btnHelp, &QPushButton::clicked, this, &SettingsDialog::btnHelp_Click);

    // Opening: what the poll uses now.
    CBrandvaleServer& bvs = m_main.server();
    Text1->setText(QString::number(bvs.CheckBufferTimer ? bvs.CheckBufferTimer->interval() : bvs.pollingRate()));
    const CBVDatabase* db = m_main.databaseIfAny();
    Text2->setText(QString::number(db ? db->MaxPing : DefaultTimeout));
}

void frmNetSettings::btnOK_Click()
{
    try {
        // Both numbers are converted and checked before the file is touched.
        const qint64 rate = wholeNumber(Text1->text());
        const qint64 timeout = wholeNumber(Text2->text());
        if (!inRange(Text1, tr("polling rate"), rate, MinPollingRate, MaxPollingRate)
            || !inRange(Text2, tr("polling time-out"), timeout, MinTimeout, MaxTimeout))
            return;

        // An installed program's Customer.ini is the computer's (under /etc):
        // a user who may not write it is told who can.
        if (const QString problem = customerIniWriteProblem(m_main.platform()); !problem.isEmpty()) {
            m_main.platform().prompt->message(problem, MsgIcon::Exclamation, MsgButtons::Ok, QString());
            return;
        }
        writeCustomerIni(customerIniPath(m_main.platform()), int(rate), int(timeout));

        CBrandvaleServer& bvs = m_main.server();
        if (bvs.CheckBufferTimer)
            bvs.CheckBufferTimer->setInterval(int(rate));
        if (CBVDatabase* db = m_main.databaseIfAny())
            db->MaxPing = int(timeout);
        close();
    } catch (const Failure& f) {
        showError(f.number(), f.description());
    }
}

bool frmNetSettings::inRange(QLineEdit* box, const QString& what, qint64 value, int low, int high)
{
    if (value >= low && value <= high)
        return true;
    m_main.platform().prompt->message(tr("The %1 must be from %2 to %3 milliseconds; %4 cannot be used.")
                                          .arg(what)
                                          .arg(low)
                                          .arg(high)
                                          .arg(value),
                                      MsgIcon::Exclamation, MsgButtons::Ok, applicationTitle());
    box->setFocus();
    box->selectAll();
    return false;
}

void frmNetSettings::btnCancel_Click()
{
    // There is nothing to undo, because typing in the boxes changes neither the file nor the poll.
    close();
}

void frmNetSettings::showError(long number, const QString& description)
{
    m_main.platform().prompt->message(tr("There was an Error with Network Settings!\r\nError# ")
                                          + QString::number(number) + QStringLiteral(" Procedure #1  ") + description,
                                      MsgIcon::Exclamation, MsgButtons::Ok, applicationTitle());
}

} // namespace tarn
