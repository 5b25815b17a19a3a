// The real message boxes: a box that does not wait returns at once and
// stays open, with the text, icon and title it was given.
#include "platform/QtPrompt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

using namespace tarn;

namespace {

TEST(QtPrompt, ANotifyBoxDoesNotWaitAndStaysOpen)
{
    QWidget owner;
    QtPrompt prompt;
    prompt.setParent(&owner);
    prompt.notify(QStringLiteral("There was an Error with Tarnwick DataBase!\r\nError# 5 Procedure# 15  locked"), MsgIcon::Exclamation, QString());
    prompt.notify(QStringLiteral("Second"), MsgIcon::None, QStringLiteral("Own title"));
    QApplication::processEvents();
    const auto boxes = owner.findChildren<QMessageBox*>();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0]->text(), "There was an Error with Tarnwick DataBase!\nError# 5 Procedure# 15  locked");
    EXPECT_EQ(boxes[0]->icon(), QMessageBox::Warning);
    EXPECT_EQ(boxes[0]->windowTitle(), "Tarnwick Remote");
    EXPECT_EQ(boxes[0]->windowModality(), Qt::NonModal);
    EXPECT_TRUE(boxes[0]->isVisible());
    EXPECT_EQ(boxes[1]->windowTitle(), "Own title");
    // Answered: the box goes away by itself.
    boxes[0]->button(QMessageBox::Ok)->click();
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
    qunsetenv("TARN_PROMPT_LOG");
    prompt.notify(QStringLiteral("Not logged"), MsgIcon::None, QString());

    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    const QStringList first = lines[0].split(QLatin1Char('\t'));
    ASSERT_EQ(first.size(), 5);
    EXPECT_GE(first[0].toLongLong(), before);
    EXPECT_EQ(first.mid(1), QStringList({"notify", "exclamation", "Tarnwick Remote", "Station A\\ncannot be read: I/O error"}));
    EXPECT_EQ(lines[1].section(QLatin1Char('\t'), 1), "notify\tnone\tOwn title\tSecond");
}

} // namespace
