#pragma once
// The current events window: the newest events of the profile in use, one
// coloured row each, as many as fit. A view only: the rows live in a
// CurrentEventsModel that the main window keeps and its event pipeline feeds
// (watch/EventPipeline.h), so closing the window loses nothing, and a
// resize or a reopened window shows the held rows again without asking the
// station.
#include <QMdiSubWindow>
#include <QSize>
#include <array>

class QTreeView;
class QFrame;

namespace tarn {

class MainWindow;
class CurrentEventsModel;

class frmCurrentEvents : public QMdiSubWindow {
    Q_OBJECT

public:
    // The window is created by the main window, which adds it to its frame
    // and then runs Form_Load.
    explicit frmCurrentEvents(MainWindow& main);
    ~frmCurrentEvents() override;

    // Opening: columns, saved position and size, and the newest rows the
    // model holds.
    void Form_Load();

    // Removes every row of the list (a resize or reopening shows the newest
    // events again).
    void clearList();
    // After a load: the layout follows the loaded texts, the list shows as
    // many of the newest rows as fit, and the newest one is in view.
    void fitToWindow();

    QTreeView* list() const { return ListView1; }
    CurrentEventsModel* model() const { return m_model; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool layoutForSize();
    double fittingPointSize(double wanted, const std::array<int, 5>& widths) const;
    void fitRows();
    void refitShownRows();
    void followNewest(bool force);
    void reloadAfterResize();
    void selectRowAt(const QPoint& viewportPos);

    MainWindow& m_main;
    CurrentEventsModel* m_model = nullptr;
    QTreeView* ListView1 = nullptr;
    QFrame* Picture1 = nullptr;
    bool Resizing = false;
    bool m_loaded = false;
    // The list follows its newest row unless the user scrolled up.
    bool m_following = true;
    bool m_scrolling = false;
    QSize m_laidOutSize;
};

} // namespace tarn
