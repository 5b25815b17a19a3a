#pragma once
// The program's help viewer: shows the help book of the program folder's
// "help" at its contents page or at a topic's page. One window, modeless;
// Back, Forward and Contents move about the book.
#include <QUrl>
#include <QWidget>

class QTextBrowser;
class QPushButton;

namespace tarn::help {

class frmHelp final : public QWidget {
    Q_OBJECT
public:
    frmHelp(const QString& programFolder, QWidget* parent = nullptr);

    // Shows the contents page, or the page of topic `number`, and brings
    // the window up. Throws a Failure (file not found) when the page is
    // missing or the topic unknown; the window is then left as it was.
    void showContents();
    void showTopic(int number);

    // The page shown (a local file URL with the topic's place as fragment).
    QUrl currentSource() const;

    QTextBrowser* browser() const { return m_browser; }

private:
    void open(const QString& page, const QString& anchor);

    QString m_folder;
    QTextBrowser* m_browser;
};

} // namespace tarn::help
