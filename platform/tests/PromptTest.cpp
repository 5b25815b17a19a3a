// The real message boxes: a box that does not wait returns at once and
// stays open, with the text, icon and title it was given.
#include "platform/QtPrompt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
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

} // namespace
