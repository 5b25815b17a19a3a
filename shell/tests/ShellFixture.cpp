/*
 * Runs a real main window under the control of a test, with its poll timer stopped after start-up.
 * start() builds the window and waits for the stations' workers; tick() then calls the timer's
 * handler by hand between two waits, so the results of that poll are in when it returns. start()
 * must come before tick(), while settle() also copes with no window.
 */
#include "shell/tests/ShellFixture.h"
#include "data/CBrandvaleServer.h"
#include "live/frmCurrentEvents.h"
#include "windows/Twips.h"

#include <QApplication>
#include <QTreeView>

namespace tarn::testing {

QApplication& application()
{
    // The test main makes one; a program without it gets one here.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return *app;
    // QApplication keeps references to argc and argv, so they must live as long as it does; hence
    // the statics.
    static int argc = 1;
    static char name[] = "tarn-tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnwick Remote"));
    return *app;
}

ShellFixture::ShellFixture()
{
    application();
}

ShellFixture::~ShellFixture()
{
    form.reset();
}

RecordingForm& ShellFixture::start()
{
    form = std::make_unique<RecordingForm>(platform);
    form->start();
    if (form->bvs() && form->bvs()->CheckBufferTimer)
        form->bvs()->CheckBufferTimer->stop();
    settle(); // the stations' workers have opened their databases
    return *form;
}

void ShellFixture::tick()
{
    settle();
    form->bvs()->CheckBufferTimer_Timer(0);
    settle();
}

void ShellFixture::settle(int limitMs)
{
    runEventsWhile([this] { return form && form->bvs() && form->bvs()->tickInProgress(); }, limitMs);
}

int ShellFixture::px(double twips) const
{
    return twips::toPixels(twips, twips::dpiY(form.get()));
}

double ShellFixture::tw(int pixels) const
{
    return twips::fromPixels(pixels, twips::dpiY(form.get()));
}

QStringList rowTexts(const BrandvaleForm& form, int row)
{
    QStringList texts;
    const frmCurrentEvents* window = form.currentEvents();
    if (!window)
        return texts;
    const QAbstractItemModel* model = window->list()->model();
    // For an empty list the last row works out as -1, which ends here with no texts.
    if (row < 0 || row >= model->rowCount())
        return texts;
    for (int c = 0; c < 5; ++c)
        texts << model->index(row, c).data().toString();
    return texts;
}

} // namespace tarn::testing
