#include "help/frmHelp.h"
#include "help/HelpTopics.h"
#include "platform/Failure.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace tarn::help {

frmHelp::frmHelp(const QString& programFolder, QWidget* parent)
    : QWidget(parent, Qt::Window), m_folder(programFolder + QStringLiteral("/help"))
{
    setObjectName(QStringLiteral("frmHelp"));
    setWindowTitle(tr("Tarnwick Remote Help"));

    auto* contents = new QPushButton(tr("&Contents"), this);
    contents->setObjectName(QStringLiteral("btnContents"));
    auto* back = new QPushButton(tr("&Back"), this);
    back->setObjectName(QStringLiteral("btnBack"));
    auto* forward = new QPushButton(tr("&Forward"), this);
    forward->setObjectName(QStringLiteral("btnForward"));
    back->setEnabled(false);
    forward->setEnabled(false);

    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("Browser"));
    m_browser->setOpenExternalLinks(false);
    m_browser->setOpenLinks(true);
    m_browser->setSearchPaths({m_folder});

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(contents);
    buttons->addWidget(back);
    buttons->addWidget(forward);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_browser, 1);
    resize(720, 560);

    connect(contents, &QPushButton::clicked, this, [this] {
        try {
            showContents();
        } catch (const Failure&) {
            // the page shown stays; the book went away while open
        }
    });
    connect(back, &QPushButton::clicked, m_browser, &QTextBrowser::backward);
    connect(forward, &QPushButton::clicked, m_browser, &QTextBrowser::forward);
    connect(m_browser, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, forward, &QPushButton::setEnabled);
}

QUrl frmHelp::currentSource() const
{
    return m_browser->source();
}

void frmHelp::showContents()
{
    open(ContentsPage, QString());
}

void frmHelp::showTopic(int number)
{
    const Topic* topic = findTopic(number);
    if (!topic)
        throw Failure(err::FileNotFound, tr("The help has no topic %1.").arg(number));
    open(topic->page, topic->anchor);
}

void frmHelp::open(const QString& page, const QString& anchor)
{
    const QString file = m_folder + QLatin1Char('/') + page;
    if (!QFileInfo(file).isFile() || !QFileInfo(file).isReadable())
        throw Failure(err::FileNotFound, tr("File not found: %1").arg(file));
    QUrl url = QUrl::fromLocalFile(file);
    if (!anchor.isEmpty())
        url.setFragment(anchor);
    m_browser->setSource(url);
    show();
    raise();
    activateWindow();
}

} // namespace tarn::help
