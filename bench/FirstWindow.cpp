// The toolkit's own floor for the start-up benchmark (bench/startup-six.sh):
// a main window with a menu, a tool bar, a status bar and a list of 16 rows
// of 5 columns, and nothing else, offscreen. Prints "first paint: " and the
// real-time clock in milliseconds as the program does with
// TARN_REPORT_FIRST_PAINT.
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeView>

#include <cstdio>
#include <ctime>

namespace {

class FirstPaint final : public QObject {
public:
    explicit FirstPaint(QWidget& window) : m_window(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == &m_window) {
            timespec now{};
            clock_gettime(CLOCK_REALTIME, &now);
            std::fprintf(stderr, "first paint: %lld\n", static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000);
            std::fflush(stderr);
            qApp->removeEventFilter(this);
        }
        return false;
    }

private:
    QWidget& m_window;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    FirstPaint report(window);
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
