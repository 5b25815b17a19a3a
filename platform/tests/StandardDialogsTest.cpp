// The real font and open-file dialogs: what they offer and what they give.
#include "platform/QtStandardDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

using namespace tarn;

namespace {

// Finds the dialog to drive from inside a timer callback: the first visible top-level widget of
// type T, or null when none is open. Hidden widgets, such as the owner that is never shown, are
// passed over by the visibility test.
template <typename T>
T* openDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<T*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

TEST(QtFontDialog, OffersFixedPitchFontsWithinTheSizesAndAppliesOnRequest)
{
    QWidget owner;
    QtFontDialog fonts;
    fonts.setParent(&owner);
    QList<FontChoice> applied;
    bool allFixed = true;
    int families = -1;
    double lowest = 0, highest = 0;
    // The timer is set before chooseFont because that call blocks until the dialog closes. The
    // callback then runs in the dialog's own event loop, while the captured locals are still
    // alive.
    QTimer::singleShot(0, [&] {
        QDialog* dialog = openDialog<QDialog>();
        ASSERT_NE(dialog, nullptr);
        auto* family = dialog->findChild<QFontComboBox*>("cmbFontName");
        auto* size = dialog->findChild<QDoubleSpinBox*>("txtFontSize");
        families = family->count();
        for (int i = 0; i < family->count(); ++i)
            allFixed = allFixed && QFontDatabase::isFixedPitch(family->itemText(i));
        lowest = size->minimum();
        highest = size->maximum();
        size->setValue(30); // beyond the limit: held at 12
        // Apply hands the held value 12 to the callback and leaves the dialog open. The 10.5 set
        // afterwards travels only in the return value.
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Apply)->click();
        size->setValue(10.5);
        dialog->accept();
    });
    const auto chosen = fonts.chooseFont(QStringLiteral("Font"), FontChoice{QStringLiteral("Courier"), 8, true, false},
                                         FontLimits{true, 7, 12}, [&](const FontChoice& c) { applied << c; });
    EXPECT_TRUE(allFixed);
    EXPECT_GE(families, 1); // fonts-liberation and DejaVu bring fixed-pitch families
    EXPECT_EQ(lowest, 7);
    EXPECT_EQ(highest, 12);
    // Exactly one entry shows that accepting the dialog does not run the apply callback a second
    // time.
    ASSERT_EQ(applied.size(), 1);
    EXPECT_EQ(applied.at(0).size, 12);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->size, 10.5);
    // Bold and italic were not touched in the dialog, so they must come back as passed in: true
    // and false.
    EXPECT_TRUE(chosen->bold);
    EXPECT_FALSE(chosen->italic);
    EXPECT_TRUE(QFontDatabase::isFixedPitch(chosen->name)) << chosen->name.toStdString();

    // Rejecting must give no value, not the starting font. The apply callback is empty here, which
    // works because Apply is not pressed.
    QTimer::singleShot(0, [] { openDialog<QDialog>()->reject(); });
    EXPECT_FALSE(fonts.chooseFont(QStringLiteral("Font"), FontChoice{}, FontLimits{true, 7, 12}, {}).has_value());
}

TEST(QtFileDialogs, OpensInTheFolderWithTheNameAndGivesTheChosenFile)
{
    QTemporaryDir dir;
    // The temporary QFile is closed at the end of the statement, which leaves an empty alarm.wav
    // on disk for the dialog to find.
    QFile(dir.filePath(QStringLiteral("alarm.wav"))).open(QIODevice::WriteOnly);
    QtFileDialogs files;
    QString folderShown, titleShown;
    QTimer::singleShot(0, [&] {
        QFileDialog* dialog = openDialog<QFileDialog>();
        ASSERT_NE(dialog, nullptr);
        folderShown = dialog->directory().absolutePath();
        titleShown = dialog->windowTitle();
        // accept() is protected in QFileDialog but public in QDialog. The cast makes it callable,
        // and being virtual it still runs the file dialog's own version.
        static_cast<QDialog*>(dialog)->accept();
    });
    OpenFileRequest request{QStringLiteral("Alarm Event Sound Select"), QStringLiteral("Sound Wave File (*.wav)"),
                            QStringLiteral("wav"), dir.path(), QStringLiteral("alarm.wav")};
    const auto chosen = files.openFile(request);
    EXPECT_EQ(titleShown, "Alarm Event Sound Select");
    EXPECT_EQ(folderShown, QDir(dir.path()).absolutePath());
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, dir.filePath(QStringLiteral("alarm.wav")));
}

} // namespace
