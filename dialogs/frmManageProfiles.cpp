#include "dialogs/frmManageProfiles.h"
#include "data/CBVDatabase.h"
#include "data/CBrandvaleServer.h"
#include "watch/EventPipeline.h"
#include "windows/ShellState.h"
#include "platform/Failure.h"
#include "platform/FolderDialogs.h"
#include "platform/NetworkProbe.h"
#include "platform/PlatformServices.h"
#include "platform/Prompt.h"
#include "platform/SettingsStore.h"
#include "windows/Buttons.h"
#include "windows/HelpKey.h"
#include "windows/MainWindow.h"
#include "windows/WindowPlacement.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tarn {

namespace {

const QString Profiles = QStringLiteral("Profiles");
const char* const BrowseTitle = QT_TRANSLATE_NOOP("tarn::frmManageProfiles", "Select Network location of Tarnwick Main");
const char* const ManageFailed = QT_TRANSLATE_NOOP("tarn::frmManageProfiles", "An error as has occured in Manage Profiles");
const char* const ChoiceFailed = QT_TRANSLATE_NOOP("tarn::frmManageProfiles", "An Error has occured with Manage Profiles!");

// Characters a profile name may not contain, and those a path may not
// contain. A path is made of "/"-separated folders here, so "/" is allowed
// in a path; a colon and a backslash are allowed as well.
const QString NameForbidden = QStringLiteral("\\/:*?\"<>|&");
const QString PathForbidden = QStringLiteral("*?\"<>|&");

// The characters as the "Bad Characters" box lists them: single blanks between.
QString shownCharacters(const QString& characters)
{
    QStringList shown;
    for (QChar c : characters)
        shown << QString(c);
    return shown.join(QLatin1Char(' '));
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& caption, bool bold = false)
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    return label;
}

// A read-only text shown like a sunken box.
QLabel* makeValueLabel(QWidget* parent, const char* name)
{
    QLabel* label = makeLabel(parent, name, QString());
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setMinimumWidth(260);
    return label;
}

} // namespace

frmManageProfiles::frmManageProfiles(MainWindow& main, QWidget* parent)
    : QDialog(parent ? parent : main.asWidget()), m_main(main)
{
    setObjectName(QStringLiteral("frmManageProfiles"));
    setWindowTitle(tr("Manage Profiles"));
    buildControls();
    addHelpKey(this, [this] { btnHelp_Click(); });
    centreOnMainWindow();
    RefreshProfiles();
}

frmManageProfiles::~frmManageProfiles() = default;

void frmManageProfiles::buildControls()
{
    Label3 = makeLabel(this, "Label3", tr("Add a connection profile:"), true);
    Label1 = makeLabel(this, "Label1", tr("Profile Name:"));
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Label2 = makeLabel(this, "Label2", tr("Connection Path:"));
    Text2 = makeValueLabel(this, "Text2");
    findRemote = makeButton(this, "findRemote", tr("GET PATH"),
                            tr("GET PATH: Allows browsing to folder containing the Tarnwick software."));
    addProfile = makeButton(this, "addProfile", tr("ADD PROFILE"),
                            tr("ADD: Verifies the profile you are attempting to enter has valid information."));

    Label4 = makeLabel(this, "Label4", tr("Delete a connection profile:"), true);
    Label5 = makeLabel(this, "Label5", tr("Delete Profile:"));
    toDelete = new QComboBox(this);
    toDelete->setObjectName(QStringLiteral("toDelete"));
    toDelete->setEditable(false);
    Label7 = makeLabel(this, "Label7", tr("Connection Path:"));
    Text3 = makeValueLabel(this, "Text3");
    Delete = makeButton(this, "Delete", tr("DELETE"));
    Label6 = makeLabel(this, "Label6", tr(" NOTE: Deleting a profile will NOT remove information from the Remote Database, only the connection."));
    Label6->setWordWrap(true);

    Label8 = makeLabel(this, "Label8", tr("Available Profiles and their Paths:"));
    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setColumnCount(1);
    TreeView1->setMinimumWidth(260);
    btnHelp = makeButton(this, "btnHelp", tr("HELP"));

    auto* add = new QGridLayout;
    add->addWidget(Label3, 0, 0, 1, 3);
    add->addWidget(Label1, 1, 0);
    add->addWidget(Text1, 1, 1, 1, 2);
    add->addWidget(Label2, 2, 0);
    add->addWidget(Text2, 2, 1, 1, 2);
    add->addWidget(findRemote, 3, 1);
    add->addWidget(addProfile, 3, 2);

    auto* remove = new QGridLayout;
    remove->addWidget(Label4, 0, 0, 1, 3);
    remove->addWidget(Label5, 1, 0);
    remove->addWidget(toDelete, 1, 1, 1, 2);
    remove->addWidget(Label7, 2, 0);
    remove->addWidget(Text3, 2, 1, 1, 2);
    remove->addWidget(Delete, 3, 2);
    remove->addWidget(Label6, 4, 0, 1, 3);

    auto* left = new QVBoxLayout;
    left->addLayout(add);
    left->addSpacing(16);
    left->addLayout(remove);
    left->addStretch(1);

    auto* right = new QVBoxLayout;
    right->addWidget(Label8);
    right->addWidget(TreeView1, 1);
    auto* helpRow = new QHBoxLayout;
    helpRow->addStretch(1);
    helpRow->addWidget(btnHelp);
    right->addLayout(helpRow);

    auto* all = new QHBoxLayout(this);
    all->addLayout(left, 1);
    all->addLayout(right, 1);

    connect(findRemote, &QPushButton::clicked, this, &frmManageProfiles::findRemote_Click);
    connect(addProfile, &QPushButton::clicked, this, &frmManageProfiles::addProfile_Click);
    connect(Delete, &QPushButton::clicked, this, &frmManageProfiles::Delete_Click);
    connect(btnHelp, &QPushButton::clicked, this, &frmManageProfiles::btnHelp_Click);
    connect(toDelete, &QComboBox::currentIndexChanged, this, &frmManageProfiles::toDelete_Click);
}

// The dialog's centre on the centre of the main window; done again when it
// is first shown, once its size is final.
void frmManageProfiles::centreOnMainWindow()
{
    centreOn(*this, m_main.asWidget());
}

void frmManageProfiles::showEvent(QShowEvent* event)
{
    // Placed only on the first show; later ones leave the dialog where the user moved it.
    if (!m_placed) {
        m_placed = true;
        centreOnMainWindow();
    }
    QDialog::showEvent(event);
}

void frmManageProfiles::notice(const QString& text)
{
    m_main.platform().prompt->message(text, MsgIcon::None, MsgButtons::Ok, applicationTitle());
}

void frmManageProfiles::RefreshProfiles()
{
    // Clearing the combo box and adding its first entry both change its current index. Without the
    // flag, toDelete_Click would run on half-filled lists and put the first profile's path into
    // Text3.
    m_refreshing = true;
    TreeView1->clear();
    Text3->clear();
    toDelete->clear();
    // An absent section leaves nothing to compare the duplicate path with.
    const auto listed = m_main.platform().settings->list(Profiles);
    m_profiles = listed ? *listed : SettingsStore::Entries{};
    for (int i = 0; i < m_profiles.size(); ++i) {
        const auto& [name, path] = m_profiles.at(i);
        toDelete->addItem(name);
        auto* item = new QTreeWidgetItem(TreeView1, QStringList{name});
        item->setData(0, Qt::UserRole, QString::number(i) + QLatin1Char('A'));
        new QTreeWidgetItem(item, QStringList{path});
        item->setExpanded(true); // the path is always in view
    }
    // addItem has made the first profile current. Going back to -1 leaves nothing chosen, so
    // Delete does nothing until the user picks a profile.
    toDelete->setCurrentIndex(-1);
    m_refreshing = false;
}

void frmManageProfiles::toDelete_Click(int index)
{
    if (m_refreshing || index < 0)
        return;
    try {
        const auto listed = m_main.platform().settings->list(Profiles);
        if (!listed || index >= listed->size())
            throw Failure(err::SubscriptRange, tr("Subscript out of range"));
        m_profiles = *listed;
        Text3->setText(m_profiles.at(index).second);
    } catch (const std::exception&) {
        notice(tr(ChoiceFailed));
    }
}

std::optional<QString> frmManageProfiles::GetBrowseNetworkShare()
{
    FolderChooser* chooser = m_main.platform().folders;
    if (!chooser)
        return std::nullopt;
    return chooser->chooseFolder(tr(BrowseTitle), mountedNetworkShares());
}

void frmManageProfiles::findRemote_Click()
{
    // A cancelled chooser leaves the path as it was.
    if (const std::optional<QString> path = GetBrowseNetworkShare()) {
        m_chosenPath = *path;
        Text2->setText(m_chosenPath);
    }
}

bool frmManageProfiles::ValidateInput(const QString& text, Check mode)
{
    if (text.isEmpty())
        return false;
    const bool name = mode == Check::ProfileName;
    const QString& forbidden = name ? NameForbidden : PathForbidden;
    for (QChar c : text) {
        if (!forbidden.contains(c))
            continue;
        m_main.platform().prompt->message(
            tr("A ") + (name ? tr("profile name") : tr("path"))
                + tr(" may not contain any of the following\r\n\r\n     ") + shownCharacters(forbidden),
            MsgIcon::Critical, MsgButtons::Ok, tr("Bad Characters"));
        return false;
    }
    return true;
}

// Six profiles fill the six connection buttons. The last button shows only
// while a profile is in use, so the stored list is counted as well: a
// seventh profile would have no slot to connect in.
bool frmManageProfiles::maximumReached() const
{
    if (m_main.connectionButtonsFull())
        return true;
    const auto listed = m_main.platform().settings->list(Profiles);
    // A missing section counts as no profiles. The list is full at Slots - 1 entries, so the entry
    // that would come next is refused.
    return listed && listed->size() >= CBVDatabase::Slots - 1;
}

void frmManageProfiles::addProfile_Click()
{
    const QString name = Text1->text();
    const QString path = Text2->text();
    try {
        if (maximumReached()) {
            notice(tr("You have the maximum profiles added."));
            return;
        }
        if (!ValidateInput(name, Check::ProfileName)) {
            notice(tr("Please enter a valid name"));
            Text1->setFocus();
            return;
        }
        if (name.size() > MaxNameLength) {
            notice(tr("The length of the name is too long (20 Max)."));
            Text1->clear();
            Text1->setFocus();
            return;
        }
        if (!ValidateInput(path, Check::Path)) {
            notice(tr("Please enter a valid UNC path"));
            return;
        }
        SettingsStore& settings = *m_main.platform().settings;
        if (!settings.read(Profiles, name, QString()).isEmpty()) {
            notice(tr("Profile name: ") + name + tr(" is already in use"));
            Text1->setFocus();
            return;
        }
        // The folder is looked at off the window thread: a share may hang.
        CBVDatabase& db = m_main.database();
        const std::optional<QList<bool>> present = db.stationFilesPresent(path, {QStringLiteral("Brandvale.mdb"), QStringLiteral("TarnConfig.xml")});
        if (!present)
            return; // the user gave up waiting
        if (!present->at(0)) {
            notice(tr("I cannot connect to a database at that path!\r\nPlease check the path and try again."));
            return;
        }
        for (const auto& profile : std::as_const(m_profiles)) {
            if (profile.second == path) {
                notice(tr("That path exists in another profile already!"));
                Text2->clear();
                m_chosenPath.clear();
                return;
            }
        }
        if (!present->at(1)) {
            notice(tr("I cannot locate the Remote Configuration File TarnConfig.xml in ") + path
                   + tr("!\r\nPlease choose the station's shared folder, which holds Brandvale.mdb and TarnConfig.xml."));
            return;
        }

        settings.write(Profiles, name, path);
        if (db.CurrentIndex == 0) {
            // The first listed profile becomes the one in use.
            db.CurrentIndex = 1;
            settings.write(QStringLiteral("CurrentConnection"), QStringLiteral("CurrentIndex"), QStringLiteral("1"));
            db.ConnectDatabase();
            m_main.LoadInstallation();
            reloadCurrentEvents();
        } else {
            db.ConnectDatabase();
        }
        m_main.PopulateMenu();
        RefreshProfiles();
        notice(tr("Profile was added successfully! \r\nTo connect using this profile use the 'Connections' Menu."));
    } catch (const std::exception&) {
        notice(tr(ManageFailed));
    }
}

void frmManageProfiles::Delete_Click()
{
    const int index = toDelete->currentIndex();
    if (index < 0 || index >= m_profiles.size() || m_profiles.at(index).first.isEmpty())
        return;
    const QString name = m_profiles.at(index).first;
    if (m_main.platform().prompt->message(tr("Please verify you wish to delete the profile \"") + name
                                              + QStringLiteral("\" (") + m_profiles.at(index).second + QStringLiteral(")."),
                                          MsgIcon::None,
                                          MsgButtons::OkCancel, applicationTitle() + tr("VERIFY"))
        != MsgResult::Ok)
        return;
    try {
        SettingsStore& settings = *m_main.platform().settings;
        CBVDatabase& db = m_main.database();
        // After a deletion the first listed profile is the one in use.
        const int inUse = m_profiles.size() == 1 ? 0 : 1;
        settings.write(QStringLiteral("CurrentConnection"), QStringLiteral("CurrentIndex"), QString::number(inUse));
        db.CurrentIndex = inUse;
        settings.deleteKey(Profiles, name);
        db.ConnectDatabase();
        m_main.PopulateMenu();
        if (db.CurrentIndex != 0) {
            m_main.LoadInstallation();
            reloadCurrentEvents();
            m_main.showPendingOfProfileInUse();
        } else {
            m_main.Change_TitleBar();
            reloadCurrentEvents();
        }
        Text3->clear();
        RefreshProfiles();
    } catch (const std::exception&) {
        notice(tr(ManageFailed));
    }
}

// The main window's event pipeline loads the profile in use afresh (none:
// the list empties and the zone tables start empty), whether the current
// events window is open or not.
void frmManageProfiles::reloadCurrentEvents()
{
    m_main.eventPipeline().reload(m_main.state().NewEventCount());
}

void frmManageProfiles::btnHelp_Click()
{
    // m_help may be unset, in which case the button and the help key do nothing.
    if (m_help)
        m_help(helpTopic());
}

} // namespace tarn
