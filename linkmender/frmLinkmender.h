#pragma once
// Linkmender's one window: the saved connection profiles of Tarnwick Remote
// as a tree (name, with its folder beneath), and Delete, which removes every
// saved setting of Tarnwick Remote so that it starts afresh.
#include "ProfileFile.h"

#include <QWidget>

class QTreeWidget;

namespace linkmender {

class Notice;

class frmLinkmender final : public QWidget {
    Q_OBJECT
public:
    frmLinkmender(ProfileFile& file, Notice& notice, QWidget* parent = nullptr);

    // Re-reads the profiles into the tree.
    void Refresh();
    // The profiles the window holds since the last refresh.
    const ProfileFile::Profiles& profiles() const { return m_profiles; }

    void Delete_Click();
    void Exit_Click();

private:
    ProfileFile& m_file;
    Notice& m_notice;
    QTreeWidget* m_tree;
    ProfileFile::Profiles m_profiles;
};

} // namespace linkmender
