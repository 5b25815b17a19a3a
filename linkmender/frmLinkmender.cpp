#include "frmLinkmender.h"
#include "Notice.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

namespace linkmender {

namespace {

constexpr double WidthTwips = 6150;
constexpr double HeightTwips = 5640;

int pixels(double twips, int dpi)
{
    return int(std::lround(twips * dpi / 1440.0));
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setWordWrap(true);
    return label;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

} // namespace

frmLinkmender::frmLinkmender(ProfileFile& file, Notice& notice, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_file(file), m_notice(notice)
{
    setObjectName(QStringLiteral("frmLinkmender"));
    setWindowTitle(tr("Linkmender"));

    QLabel* label1 = makeLabel(this, "Label1", tr("Tarnwick Remote Profile Locations"));
    QFont bold = label1->font();
    bold.setBold(true);
    bold.setPointSizeF(9.75);
    label1->setFont(bold);

    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("TreeView1"));
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);

    QLabel* label3 = makeLabel(this, "Label3",
                               tr("If Database Connection Errors occur in Tarnwick Remote, delete the profiles. "
                                  "NOTE: This will only delete the profiles, NOT the database!"));
    QLabel* label2 = makeLabel(this, "Label2",
                               tr("Make note of profile locations before deleting. Then add them again if necessary "
                                  "from within Tarnwick Remote."));
    QPushButton* deleteButton = makeButton(this, "Delete", tr("Delete"));
    QPushButton* exitButton = makeButton(this, "Exit", tr("Exit"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(deleteButton);
    buttons->addWidget(exitButton);
    buttons->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label1);
    layout->addWidget(m_tree, 1);
    layout->addWidget(label3);
    layout->addWidget(label2);
    layout->addLayout(buttons);

    setFixedSize(pixels(WidthTwips, logicalDpiX()), pixels(HeightTwips, logicalDpiY()));

    connect(deleteButton, &QPushButton::clicked, this, [this] { Delete_Click(); });
    connect(exitButton, &QPushButton::clicked, this, [this] { Exit_Click(); });

    Refresh();
}

void frmLinkmender::Refresh()
{
    // Both are emptied before the file is read, so a file without profiles leaves an empty window
    // and not the former list.
    m_tree->clear();
    m_profiles.clear();
    const std::optional<ProfileFile::Profiles> stored = m_file.profiles();
    if (!stored)
        return;
    m_profiles = *stored;
    for (qsizetype i = 0; i < m_profiles.size(); ++i) {
        // Giving the parent to the constructor inserts the item and hands over ownership; clear()
        // later deletes the names together with their folders.
        auto* name = new QTreeWidgetItem(m_tree, QStringList{m_profiles[i].first});
        // The row index followed by "A": "0A" for the first profile, "1A" for the second.
        name->setData(0, Qt::UserRole, QStringLiteral("%1A").arg(i));
        auto* folder = new QTreeWidgetItem(name, QStringList{m_profiles[i].second});
        m_tree->scrollToItem(folder); // the folder is visible: its name is expanded
        name->setExpanded(true);
    }
}

void frmLinkmender::Delete_Click()
{
    QString why;
    switch (m_file.deleteAll(&why)) {
    case ProfileFile::DeleteResult::Deleted:
        break;
    case ProfileFile::DeleteResult::NothingToDelete:
        m_notice.show(tr("No Profiles to Delete!"));
        break;
    case ProfileFile::DeleteResult::Locked:
        m_notice.show(tr("The settings of Tarnwick Remote are being written just now. "
                         "Nothing was deleted; please try again."),
                      NoticeIcon::Exclamation);
        break;
    case ProfileFile::DeleteResult::Failed:
        m_notice.show(tr("The settings of Tarnwick Remote could not be deleted.\n") + why,
                      NoticeIcon::Exclamation);
        break;
    }
    Refresh();
}

void frmLinkmender::Exit_Click()
{
    close();
}

} // namespace linkmender
