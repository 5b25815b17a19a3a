#pragma once
// The profile dialog: adds and deletes connection profiles (a name and the
// folder of an installation's station), up to six. Adding checks the name
// and the folder; deleting asks first. After either change the database
// layer reconnects and the main window rebuilds its Connections menu,
// buttons and title, and the current events are reloaded.
#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace tarn {

class MainWindow;

class frmManageProfiles : public QDialog {
    Q_OBJECT
public:
    using HelpHandler = std::function<void(int topic)>;
    static constexpr int HelpTopic = 2001;
    static constexpr int MaxNameLength = 20;

    // Opening: centred on the main window, lists filled.
    explicit frmManageProfiles(MainWindow& main, QWidget* parent = nullptr);
    ~frmManageProfiles() override;

    // Shows the folder chooser at the network shares this computer has
    // mounted; gives the chosen folder's path, nothing when cancelled.
    std::optional<QString> GetBrowseNetworkShare();

    // The help file's topic of this dialog, and what HELP and F1 do with
    // it (nothing without a handler).
    int helpTopic() const { return HelpTopic; }
    void setHelpHandler(HelpHandler handler) { m_help = std::move(handler); }

    // ---- handlers ---------------------------------------------------------------
    void findRemote_Click();
    void addProfile_Click();
    void Delete_Click();
    void toDelete_Click(int index);
    void btnHelp_Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    enum class Check { ProfileName = 1,
                       Path = 2 };

    void buildControls();
    void centreOnMainWindow();
    void RefreshProfiles();
    bool ValidateInput(const QString& text, Check mode);
    void notice(const QString& text);
    // The current events list reloads the profile in use without sounding
    // or printing anything; with no profile in use it is only emptied.
    void reloadCurrentEvents();
    bool maximumReached() const;

    MainWindow& m_main;
    HelpHandler m_help;

    // The profiles as last read from the store, and the chosen path.
    QList<QPair<QString, QString>> m_profiles;
    QString m_chosenPath;
    bool m_refreshing = false;
    bool m_placed = false;

    QLabel* Label3 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* Text1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Text2 = nullptr;
    QPushButton* findRemote = nullptr;
    QPushButton* addProfile = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QComboBox* toDelete = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Text3 = nullptr;
    QPushButton* Delete = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label8 = nullptr;
    QTreeWidget* TreeView1 = nullptr;
    QPushButton* btnHelp = nullptr;
};

} // namespace tarn
