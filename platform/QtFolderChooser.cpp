/*
 * Runs a modal folder dialog and returns the chosen folder as a cleaned path. Cancelling gives
 * nullopt, whereas accepting without a selection gives an empty string, so callers must tell the
 * two apart.
 */
#include "platform/QtFolderChooser.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QUrl>

namespace tarn {

std::optional<QString> QtFolderChooser::chooseFolder(const QString& title, const QStringList& startPlaces)
{
    // The guarded pointer turns null once its widget is destroyed; the active window then takes
    // over.
    QWidget* parent = m_parent ? m_parent.data() : QApplication::activeWindow();
    QFileDialog dialog(parent, title);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);

    QList<QUrl> sidebar;
    for (const QString& place : startPlaces)
        sidebar << QUrl::fromLocalFile(place);
    // Without a mounted share the user can still go anywhere.
    sidebar << QUrl::fromLocalFile(QDir::homePath()) << QUrl::fromLocalFile(QDir::rootPath());
    dialog.setSidebarUrls(sidebar);
    // Only the first start place becomes the opening folder; the others are just side bar entries.
    if (!startPlaces.isEmpty())
        dialog.setDirectory(startPlaces.first());

    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return QString();
    return QDir::cleanPath(chosen.first());
}

} // namespace tarn
