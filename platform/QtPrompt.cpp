#include "platform/QtPrompt.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QUrl>

#include <algorithm>

namespace tarn {

namespace {

// Room a box needs beside its text: title bar, margins, buttons, and the
// details area once opened.
constexpr int RoomBesideText = 280;

const QScreen* screenOf(const QMessageBox& box)
{
    if (const QWidget* parent = box.parentWidget(); parent && parent->screen())
        return parent->screen();
    return QGuiApplication::primaryScreen();
}

// Rows of `line` wrapped at `width` pixels (at least one).
int rowsOf(const QFontMetrics& fm, const QString& line, int width)
{
    if (line.isEmpty())
        return 1;
    // A word longer than the width is broken anywhere, as the box does.
    const QRect bound(0, 0, width, 1 << 24);
    const int height = std::max(fm.boundingRect(bound, Qt::TextWordWrap, line).height(),
                                fm.boundingRect(bound, Qt::TextWrapAnywhere, line).height());
    return std::max(1, (height + fm.lineSpacing() - 1) / fm.lineSpacing());
}

// The text a box shows: the lines its screen has room for, then a count of
// the rest; the whole text goes under "Show Details...". The box is never
// taller than the screen, however long the text it is given.
void fitToScreen(QMessageBox& box, const QString& text)
{
    const QScreen* screen = screenOf(box);
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    const QFontMetrics fm(box.font());
    // Narrower than the box wraps its text at, so the rows are never
    // underestimated.
    const int width = std::max(120, std::min(room.width() / 2, 500) - 120);
    const int rows = std::max(3, (room.height() - RoomBesideText) / fm.lineSpacing());

    const QStringList lines = text.split(QLatin1Char('\n'));
    int used = 0;
    qsizetype kept = 0;
    for (; kept < lines.size(); ++kept) {
        const int need = rowsOf(fm, lines.at(kept), width);
        if (used + need > rows)
            break;
        used += need;
    }
    if (kept == lines.size())
        return;
    // One row is left for the count; a line that does not fit is cut.
    QStringList shown = lines.mid(0, kept);
    while (!shown.isEmpty() && used + 1 > rows) {
        used -= rowsOf(fm, shown.last(), width);
        shown.removeLast();
    }
    const int left = rows - used - 1;
    if (left > 0 && shown.size() < lines.size()) {
        const QString& line = lines.at(shown.size());
        qsizetype lo = 0, hi = line.size();
        while (lo < hi) {
            const qsizetype mid = (lo + hi + 1) / 2;
            if (rowsOf(fm, line.left(mid) + QChar(0x2026), width) <= left)
                lo = mid;
            else
                hi = mid - 1;
        }
        if (lo > 0)
            shown << line.left(lo) + QChar(0x2026);
    }
    const qsizetype whole = std::count_if(shown.cbegin(), shown.cend(), [](const QString& l) { return !l.endsWith(QChar(0x2026)); });
    shown << QCoreApplication::translate("tarn::QtPrompt", "\u2026 and %1 more lines (Show Details\u2026 has them all)").arg(lines.size() - whole);
    box.setText(shown.join(QLatin1Char('\n')));
    box.setDetailedText(text);
}

void dress(QMessageBox& box, const QString& text, MsgIcon icon, const QString& title)
{
    box.setWindowTitle(title.isEmpty() ? applicationTitle() : title);
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Texts name files and elements ("<Zone>"): never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(shown);
    switch (icon) {
    case MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case MsgIcon::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MsgIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    }
    fitToScreen(box, shown);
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
    // An open box does not keep the program running once its main window
    // has closed.
    box->setAttribute(Qt::WA_QuitOnClose, false);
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

} // namespace tarn
