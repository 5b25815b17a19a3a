#include "update/frmAbout.h"
#include "platform/Launcher.h"
#include "platform/PlatformServices.h"
#include "platform/Prompt.h"
#include "resources/Resources.h"
#include "update/UpdateSettings.h"
#include "windows/HelpKey.h"
#include "windows/WindowPlacement.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace tarn::update {

const QList<SystemInfoProgram>& systemInfoPrograms()
{
    // Built once, on the first call, so the returned reference stays valid for callers. The order
    // is the preference: with both kinfocenter and gnome-system-monitor installed, kinfocenter is
    // started.
    static const QList<SystemInfoProgram> table{
        {QStringLiteral("hardinfo"), {}},
        {QStringLiteral("kinfocenter"), {}},
        {QStringLiteral("gnome-system-monitor"), {}},
        {QStringLiteral("xfce4-taskmanager"), {}},
    };
    return table;
}

namespace {

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setWordWrap(true);
    return label;
}

// Going through QIcon gives a pixmap that fits a square of `size`, whatever size the resource has.
QLabel* makePicture(QWidget* parent, const char* name, const QString& resource, int size)
{
    auto* picture = new QLabel(parent);
    picture->setObjectName(QLatin1String(name));
    picture->setPixmap(QIcon(resource).pixmap(size, size));
    return picture;
}

} // namespace

frmAbout::frmAbout(const PlatformServices& platform, QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Window), m_platform(platform)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(tr("About Tarnwick"));
    setAttribute(Qt::WA_DeleteOnClose);

    QLabel* picture2 = makePicture(this, "Picture2", resources::splashPath(), 64);
    QLabel* picture3 = makePicture(this, "Picture3", resources::picturePath(1), 32);
    QLabel* title = makeLabel(this, "lblTitle", tr("Tarnwick Remote"));
    QFont big = title->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.5);
    title->setFont(big);
    // The program's one version, from its build.
    QLabel* version = makeLabel(this, "lblVersion", tr("Version ") + programVersionText());
    QLabel* date = makeLabel(this, "Label1", tr("Release Date: 6-14-2011"));
    QLabel* description = makeLabel(this, "lblDescription", QString());
    QLabel* programmers = makeLabel(this, "lblProgrammers", QString());
    auto* ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setDefault(true);
    ok->setAutoDefault(true);
    auto* sysInfo = new QPushButton(tr("&System Info..."), this);
    sysInfo->setObjectName(QStringLiteral("cmdSysInfo"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(picture2, 0, 0, 3, 1, Qt::AlignTop);
    grid->addWidget(title, 0, 1);
    grid->addWidget(version, 1, 1);
    grid->addWidget(date, 2, 1);
    grid->addWidget(description, 3, 1);
    grid->addWidget(programmers, 4, 1);
    grid->addWidget(picture3, 5, 0, Qt::AlignBottom);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(sysInfo);
    grid->addLayout(buttons, 5, 1, Qt::AlignRight);
    setFixedWidth(460);

    connect(ok, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(sysInfo, &QPushButton::clicked, this, [this] { cmdSysInfo_Click(); });
    addHelpKey(this, [this] {
        if (m_help)
            m_help(HelpTopic);
    });

    // Load.
    centreOn(*this, mainWindow);
    programmers->setText(tr("Developed by the Tarnwick Remote team for Brandvale installations."));
    title->setText(tr("Tarnwick Remote"));
    description->setText(tr("This program allows the user to obtain console data from Tarnwick") + QChar(0x00AE)
                         + tr(" Server over a network."));
    // The word-wrapped texts need the height that the fixed width gives them
    // (a window does not ask its layout for that by itself), at any font size
    // and scale.
    setMinimumHeight(layout()->totalHeightForWidth(width()));
    resize(width(), minimumHeight());
}

void frmAbout::keyPressEvent(QKeyEvent* event)
{
    // OK is also the cancel button: Escape closes.
    if (event->key() == Qt::Key_Escape) {
        cmdOK_Click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void frmAbout::cmdOK_Click()
{
    // The deletion that follows a close is deferred to the event loop, so the button or key
    // handler that called this can still return normally.
    close();
}

void frmAbout::cmdSysInfo_Click()
{
    StartSysInfo();
}

void frmAbout::StartSysInfo()
{
    for (const SystemInfoProgram& p : systemInfoPrograms()) {
        const QString path = m_platform.launcher->findProgram(p.name);
        if (path.isEmpty())
            continue;
        if (m_platform.launcher->start(path, p.arguments))
            return;
        break; // the program found could not be started
    }
    m_platform.prompt->message(tr("System Information Is Unavailable At This Time"), MsgIcon::None, MsgButtons::Ok);
}

} // namespace tarn::update
