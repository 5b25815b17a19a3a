#pragma once
// The review events window: the whole stored history of the profile in use,
// 25 rows a page, newest page first, with the paging buttons and keys, one
// row scrolling at the page edges, a slider that jumps by percentage, three
// text sizes and the optional event mask of this computer. The history is
// read once per Populate and kept compactly (ReviewEventList); paging only
// rebuilds the rows shown, it never asks the station again.
#include "reports/ReviewEventList.h"

#include <QHash>
#include <QMdiSubWindow>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class QTreeView;

namespace tarn {

class MainWindow;
class ReviewEventsModel;
struct ReviewRow;

class frmReviewEvents : public QMdiSubWindow {
    Q_OBJECT
public:
    static constexpr int PageRows = 25;
    // The help topic F1 shows.
    static constexpr int HelpTopic = 1040;
    enum TextSize { Small = 1,
                    Medium = 2,
                    Large = 3 };

    // Created by the main window, which adds it to its frame and then runs
    // Form_Load. The window deletes itself when it closes.
    explicit frmReviewEvents(MainWindow& main);
    ~frmReviewEvents() override;

    // Opening: columns, the stored text size, the masking switch of this
    // computer, then Populate; the window is shown centred on the main window.
    void Form_Load();
    // (Re)loads the history and shows the newest page.
    void Populate();

    // True from the start of loading until the window is closed; the main
    // window reloads the window after a profile switch while it is set.
    bool Loaded = false;

    // ---- handlers ---------------------------------------------------------------------
    void btnFirst_Click();
    void btnPrevious_Click(); // "Page &Up"
    void btnNext_Click();     // "Page &Down"
    void btnLast_Click();
    void btnRefresh_Click();
    void btnClose_Click();
    void chkUseMask_Click();
    void Option_Click(TextSize size);
    // The mouse button released on the slider.
    void Slider1_MouseUp();

    // ---- state ----------------------------------------------------------------------------
    int total() const { return m_total; }
    // One-based number of the row shown at the top of the list.
    int firstRow() const { return m_first; }
    const ReviewEventList& events() const { return m_events; }
    QTreeView* list() const { return ListView1; }
    ReviewEventsModel* model() const { return m_model; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void applySize(TextSize size);
    void centreOnMainWindow();
    // Loads rows F .. F + 24 (or to the last row); the list keeps what it
    // had when that fails.
    void loadPage(int first);
    void pageDown();
    void pageUp();
    void scrollDown();
    void scrollUp();
    ReviewRow makeRow(int number);
    QString zoneText(int card, qint32 zone);
    // The range text and the slider (step of every page move).
    void showRange();
    // The range label where the size table puts it, widened to hold its
    // whole text (the table's widths were made for short histories).
    void placeRange();
    void updateSlider();
    int selectedPosition() const;
    void selectRow(int position);
    void showError(long number, const QString& description);

    MainWindow& m_main;
    ReviewEventsModel* m_model = nullptr;
    ReviewEventList m_events;
    QHash<qint32, QString> m_zoneTexts;
    int m_total = 0;
    int m_first = 1;
    bool m_useMask = false;
    TextSize m_size = Small;

    QWidget* m_client = nullptr;
    QTreeView* ListView1 = nullptr;
    QFrame* Frame1 = nullptr;
    QPushButton* btnFirst = nullptr;
    QPushButton* btnPrevious = nullptr;
    QPushButton* btnNext = nullptr;
    QPushButton* btnLast = nullptr;
    QPushButton* btnRefresh = nullptr;
    QPushButton* btnClose = nullptr;
    QCheckBox* chkUseMask = nullptr;
    QFrame* Frame2 = nullptr;
    QLabel* Label4 = nullptr;
    QRadioButton* Option1 = nullptr;
    QRadioButton* Option2 = nullptr;
    QRadioButton* Option3 = nullptr;
    QSlider* Slider1 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* txtEventCount = nullptr;
};

} // namespace tarn
