#include "platform/QtPrompt.h"

#include <QDateTime>
#include <QFile>
#include <QMessageBox>
#include <QSoundEffect>
#include <QUrl>

namespace tarn {

namespace {

void dress(QMessageBox& box, const QString& text, MsgIcon icon, const QString& title)
{
    box.setWindowTitle(title.isEmpty() ? applicationTitle() : title);
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    box.setText(shown);
    switch (icon) {
    case MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case MsgIcon::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MsgIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    }
}

const char* iconName(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Exclamation: return "exclamation";
    case MsgIcon::Information: return "information";
    case MsgIcon::Question: return "question";
    case MsgIcon::Critical: return "critical";
    case MsgIcon::None: break;
    }
    return "none";
}

// With TARN_PROMPT_LOG naming a file, every box is also appended to it as one
// line: milliseconds since the epoch, "notify" or "message", the icon, the
// title and the text (line breaks written as \n), separated by tabs. A run
// without a screen (QT_QPA_PLATFORM=offscreen) can so be checked for its boxes.
void logBox(const char* kind, const QString& text, MsgIcon icon, const QString& title)
{
    const QString file = qEnvironmentVariable("TARN_PROMPT_LOG");
    if (file.isEmpty())
        return;
    QString flat = text;
    flat.replace(QStringLiteral("\r\n"), QStringLiteral("\\n")).replace(QLatin1Char('\r'), QStringLiteral("\\n")).replace(QLatin1Char('\n'), QStringLiteral("\\n")).replace(QLatin1Char('\t'), QLatin1Char(' '));
    const QString line = QStringLiteral("%1\t%2\t%3\t%4\t%5\n")
                             .arg(QDateTime::currentMSecsSinceEpoch())
                             .arg(QLatin1String(kind), QLatin1String(iconName(icon)), title.isEmpty() ? applicationTitle() : title, flat);
    QFile out(file);
    if (out.open(QIODevice::Append | QIODevice::Unbuffered))
        out.write(line.toUtf8());
}

} // namespace

void QtPrompt::notify(const QString& text, MsgIcon icon, const QString& title)
{
    logBox("notify", text, icon, title);
    // Window-modal to nothing: the event loop, and so every timer, runs on.
    auto* box = new QMessageBox(m_parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    dress(*box, text, icon, title);
    box->setStandardButtons(QMessageBox::Ok);
    box->show();
}

MsgResult QtPrompt::message(const QString& text, MsgIcon icon, MsgButtons buttons, const QString& title)
{
    logBox("message", text, icon, title);
    QMessageBox box(m_parent);
    dress(box, text, icon, title);
    QMessageBox::StandardButtons set;
    switch (buttons) {
    case MsgButtons::Ok: set = QMessageBox::Ok; break;
    case MsgButtons::OkCancel: set = QMessageBox::Ok | QMessageBox::Cancel; break;
    case MsgButtons::YesNo: set = QMessageBox::Yes | QMessageBox::No; break;
    case MsgButtons::YesNoCancel: set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    case MsgButtons::RetryCancel: set = QMessageBox::Retry | QMessageBox::Cancel; break;
    case MsgButtons::AbortRetryIgnore: set = QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore; break;
    }
    box.setStandardButtons(set);
    switch (box.exec()) {
    case QMessageBox::Cancel: return MsgResult::Cancel;
    case QMessageBox::Yes: return MsgResult::Yes;
    case QMessageBox::No: return MsgResult::No;
    case QMessageBox::Retry: return MsgResult::Retry;
    case QMessageBox::Abort: return MsgResult::Abort;
    case QMessageBox::Ignore: return MsgResult::Ignore;
    default: return MsgResult::Ok;
    }
}

QtSoundPlayer::QtSoundPlayer() : m_effect(std::make_unique<QSoundEffect>()) {}
QtSoundPlayer::~QtSoundPlayer() = default;

void QtSoundPlayer::play(const QString& waveFile)
{
    m_effect->stop();
    m_effect->setSource(QUrl::fromLocalFile(waveFile));
    m_effect->play();
}

void QtSoundPlayer::stop()
{
    m_effect->stop();
}

} // namespace tarn
