#pragma once
// The help book: the pages under the program folder's "help", and the topic
// numbers of the windows' Help buttons, each with its page (and place on it).
#include <QList>
#include <QString>

namespace tarn::help {

struct Topic {
    int number;
    QString page;   // file name under help/
    QString anchor; // place on the page, empty for its top
    QString title;
};

// Every topic number the program's windows use.
const QList<Topic>& topics();
// The topic of `number`, or nullptr when the book has none.
const Topic* findTopic(int number);

// The contents page, and the number that asks the main window's ShowHelp
// for it.
inline const QString ContentsPage = QStringLiteral("index.html");
constexpr int ContentsTopic = 0;

} // namespace tarn::help
