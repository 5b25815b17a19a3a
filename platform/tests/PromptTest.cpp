// The real message boxes: a box that does not wait returns at once and
// stays open, with the text, icon and title it was given.
#include "platform/QtPrompt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>

using namespace tarn;

namespace {

TEST(QtPrompt, ANotifyBoxDoesNotWaitAndStaysOpen)
{
    QWidget owner;
    QtPrompt prompt;
    // The boxes become children of this widget, which is how the tests find them and why they are
    // gone when the owner is destroyed.
    prompt.setParent(&owner);
    prompt.notify(QStringLiteral("There was an Error with Tarnwick DataBase!\r\nError# 5 Procedure# 15  locked"), MsgIcon::Exclamation, QString());
    prompt.notify(QStringLiteral("Second"), MsgIcon::None, QStringLiteral("Own title"));
    QApplication::processEvents();
    const auto boxes = owner.findChildren<QMessageBox*>();
    ASSERT_EQ(boxes.size(), 2);
    // The CR LF of the message is shown as a single line feed; the double space before "locked"
    // stays.
    EXPECT_EQ(boxes[0]->text(), "There was an Error with Tarnwick DataBase!\nError# 5 Procedure# 15  locked");
    EXPECT_EQ(boxes[0]->icon(), QMessageBox::Warning);
    // An empty title falls back to the program's own, while the second box keeps the title it was
    // given.
    EXPECT_EQ(boxes[0]->windowTitle(), "Tarnwick Remote");
    EXPECT_EQ(boxes[0]->windowModality(), Qt::NonModal);
    EXPECT_TRUE(boxes[0]->isVisible());
    EXPECT_EQ(boxes[1]->windowTitle(), "Own title");
    // Answered: the box goes away by itself.
    boxes[0]->button(QMessageBox::Ok)->click();
    // processEvents() does not carry out deferred deletions at this level, so they are sent
    // explicitly. Without this the clicked box could still be counted among the owner's children.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(owner.findChildren<QMessageBox*>().size(), 1);
}

// A headless run reads its boxes from the file TARN_PROMPT_LOG names: one
// line a box, its breaks and tabs flattened so that a line stays a box.
TEST(QtPrompt, EveryBoxIsAlsoWrittenToTheLogFileWhenOneIsNamed)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("boxes.log"));
    qputenv("TARN_PROMPT_LOG", QFile::encodeName(log));
    QWidget owner;
    QtPrompt prompt;
    prompt.setParent(&owner);
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    prompt.notify(QStringLiteral("Station A\r\ncannot be read:\tI/O error"), MsgIcon::Exclamation, QString());
    prompt.notify(QStringLiteral("Second"), MsgIcon::None, QStringLiteral("Own title"));
    // The prompt lives on while the variable is removed, so the third box stays out of the log
    // only if the variable is looked up again for each box.
    qunsetenv("TARN_PROMPT_LOG");
    prompt.notify(QStringLiteral("Not logged"), MsgIcon::None, QString());

    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    const QStringList first = lines[0].split(QLatin1Char('\t'));
    // Tabs separate the five fields: time in milliseconds, kind of box, icon, title and text. A
    // tab left inside the text would make a sixth.
    ASSERT_EQ(first.size(), 5);
    EXPECT_GE(first[0].toLongLong(), before);
    // The line break in the text becomes a backslash followed by n, and the tab becomes a space.
    EXPECT_EQ(first.mid(1), QStringList({"notify", "exclamation", "Tarnwick Remote", "Station A\\ncannot be read: I/O error"}));
    EXPECT_EQ(lines[1].section(QLatin1Char('\t'), 1), "notify\tnone\tOwn title\tSecond");
}

TEST(QtPrompt, ABoxIsNeverTallerThanTheScreen)
{
    QStringList many;
    for (int i = 1; i <= 500; ++i)
        many << QStringLiteral("/srv/mill/TarnConfig.xml line %1: Opening and ending tag mismatch: Zone").arg(i);
    // Three ways to be too tall: 500 separate lines; seven letters, a space and then 19992 letters
    // with nowhere to wrap; and 24000 characters of short words that wrap but hold no line break.
    const struct {
        const char* name;
        QString text;
    } cases[] = {
        {"many lines", many.join(QStringLiteral("\r\n"))},
        {"one long line", QString(20000, QLatin1Char('x')).replace(7, 1, QLatin1Char(' '))},
        {"long words", QStringLiteral("refused ").repeated(3000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget owner;
        QtPrompt prompt;
        prompt.setParent(&owner);
        prompt.notify(c.text, MsgIcon::Exclamation, QString());
        // Lets the box be shown and laid out before its size is measured.
        QApplication::processEvents();
        const auto boxes = owner.findChildren<QMessageBox*>();
        ASSERT_EQ(boxes.size(), 1);
        QMessageBox* box = boxes[0];
        const QRect room = box->screen()->availableGeometry();
        // The frame geometry includes the title bar and borders, so the whole window has to fit in
        // the space that panels leave free.
        EXPECT_LE(box->frameGeometry().height(), room.height());
        EXPECT_LE(box->height(), room.height());
        // The first line as given, a count of the rest, the whole text in the details.
        const QString whole = QString(c.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        EXPECT_EQ(box->detailedText(), whole);
        EXPECT_LT(box->text().size(), whole.size());
        // The count is expected even for the two texts without a line break, so a shortened text
        // has one whether or not the original had several lines.
        EXPECT_TRUE(box->text().contains(QStringLiteral(" more lines (Show Details"))) << box->text().left(200).toStdString();
        // Only this case has a known number of lines, 500, to check the count against.
        if (c.text == many.join(QStringLiteral("\r\n"))) {
            EXPECT_TRUE(box->text().startsWith(many[0] + QLatin1Char('\n')));
            QStringList shownLines = box->text().split(QLatin1Char('\n'));
            shownLines.removeLast(); // the count
            // A line cut short ends in an ellipsis and is not counted as shown. With ten whole
            // lines and one cut line, shown is 10 and the box must announce 490 more, the cut one
            // included.
            const auto shown = std::count_if(shownLines.cbegin(), shownLines.cend(),
                                             [](const QString& l) { return !l.endsWith(QChar(0x2026)); });
            EXPECT_TRUE(box->text().endsWith(QStringLiteral("\u2026 and %1 more lines (Show Details\u2026 has them all)").arg(500 - shown)))
                << box->text().right(100).toStdString();
        }
    }
}

TEST(QtPrompt, TextIsNeverReadAsMarkup)
{
    QWidget owner;
    QtPrompt prompt;
    prompt.setParent(&owner);
    prompt.notify(QStringLiteral("<b>Zone</b> line 3"), MsgIcon::None, QString());
    const auto boxes = owner.findChildren<QMessageBox*>();
    ASSERT_EQ(boxes.size(), 1);
    // Qt's default text format guesses from the content and would render these tags as bold text,
    // so plain text has to be set explicitly.
    EXPECT_EQ(boxes[0]->textFormat(), Qt::PlainText);
    EXPECT_TRUE(boxes[0]->detailedText().isEmpty()) << "a short text is shown whole";
}

} // namespace
