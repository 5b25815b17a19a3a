#pragma once
// The progress window of the long operations (report loading, spreadsheet
// export, event backup, the wait for a station's history): a label, a bar
// and Cancel. Cancel only raises the flags the running operation reads (the
// report view's and the main window's CancelBackup, or its own handler);
// the operation closes the window when it stops.
// While it is shown, input reaches this window only, so the loop that
// drives it cannot be re-entered from another window.
#include <QDialog>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tarn {

class MainWindow;

class frmLoadingEvents : public QDialog {
    Q_OBJECT
public:
    // `reportCancel`, when given, is the report view's cancel flag; it must
    // outlive the window.
    explicit frmLoadingEvents(MainWindow& main, bool* reportCancel = nullptr);

    // Centres the window on the main window.
    void Form_Load();

    void setCaption(const QString& caption) { setWindowTitle(caption); }
    void setLabel(const QString& text);
    QString labelText() const;
    void setMaximum(qint64 maximum);
    // Moves the bar; at most one repaint per call.
    void setValue(qint64 value);
    qint64 value() const { return m_value; }

    void btnCancel_Click();
    // What Cancel does instead of raising the flags.
    void setCancelHandler(std::function<void()> handler) { m_cancelHandler = std::move(handler); }

    // Lets pending input (Cancel) and repaints run.
    static void processPendingEvents();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int scaled(qint64 value) const;

    MainWindow& m_main;
    bool* m_reportCancel;
    std::function<void()> m_cancelHandler;
    QLabel* Label1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* btnCancel = nullptr;
    qint64 m_maximum = 100;
    qint64 m_value = 0;
    bool m_closingByProgram = false;

public:
    // Closes the window (the running operation has stopped).
    void finish();
};

} // namespace tarn
