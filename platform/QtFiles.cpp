#include "platform/QtFiles.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace tarn {

namespace {

// "Text File (*.txt)|*.txt" as Qt writes a filter: "Text File (*.txt)".
QStringList qtFilters(const QString& filter)
{
    QStringList out;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Parts are read in pairs, so a last description without patterns is dropped: "A|*.a|B" gives
    // one filter.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts.at(i);
        // Qt separates patterns by spaces: "Images|*.png;*.jpg" becomes "Images (*.png *.jpg)".
        const QString patterns = QString(parts.at(i + 1)).replace(QLatin1Char(';'), QLatin1Char(' '));
        if (!description.contains(QLatin1Char('(')))
            description += QStringLiteral(" (") + patterns + QLatin1Char(')');
        out << description;
    }
    return out;
}

} // namespace

std::optional<QString> QtSaveFileDialog::saveFile(const SaveFileRequest& request)
{
    QFileDialog dialog(m_parent, request.title, request.folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(qtFilters(request.filter));
    dialog.setDefaultSuffix(request.defaultSuffix);
    dialog.selectFile(request.proposedName);
    // The dialog asks before overwriting (Qt's default); before creating a
    // new file the program asks here.
    while (dialog.exec() == QDialog::Accepted) {
        const QStringList chosen = dialog.selectedFiles();
        if (chosen.isEmpty())
            return std::nullopt;
        const QString path = chosen.first();
        if (!QFileInfo(path).absoluteDir().exists())
            continue;
        if (!QFileInfo::exists(path)
            && QMessageBox::question(&dialog, request.title,
                                     QCoreApplication::translate("tarn::QtSaveFileDialog", "%1 does not exist.\nDo you want to create the file?")
                                         .arg(QFileInfo(path).fileName()))
                != QMessageBox::Yes)
            continue;
        return path;
    }
    return std::nullopt;
}

bool QtDocumentOpener::hasProgramFor(const QString& mimeType) const
{
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty())
        return false;
    QProcess query;
    query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    // Blocks the caller for up to five seconds. A timeout, a crash or a non-zero exit code counts
    // as no program.
    if (!query.waitForFinished(5000) || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
        return false;
    // A successful query can still print nothing when no default is set, so the output decides.
    return !QString::fromUtf8(query.readAllStandardOutput()).trimmed().isEmpty();
}

bool QtDocumentOpener::open(const QString& path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace tarn
