// The toolkit's own floor for the start-up benchmark (bench/startup-six.sh):
// a main window with a menu, a tool bar, a status bar and a list of 16 rows
// of 5 columns, and nothing else, offscreen. Prints the moment of its first
// paint as the program does with TARN_REPORT_FIRST_PAINT.
#include "shell/FirstPaintReport.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeView>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    tarn::FirstPaintReport report(window);
    app.installEventFilter(&report);
    QMenu* file = window.menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("E&xit"), &app, &QApplication::quit);
    QToolBar* tools = window.addToolBar(QStringLiteral("Tools"));
    for (int i = 1; i <= 8; ++i)
        tools->addAction(QStringLiteral("Tool %1").arg(i));
    window.statusBar()->showMessage(QStringLiteral("Ready"));
    auto* model = new QStandardItemModel(16, 5, &window);
    for (int row = 0; row < 16; ++row)
        for (int column = 0; column < 5; ++column)
            model->setItem(row, column, new QStandardItem(QStringLiteral("Event %1, %2").arg(row).arg(column)));
    auto* list = new QTreeView;
    list->setModel(model);
    list->setRootIsDecorated(false);
    window.setCentralWidget(list);
    window.resize(800, 600);
    window.show();
    return app.exec();
}
