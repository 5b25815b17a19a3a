/*
 * Tries the exact spelling first and reads the folder only when that path does not exist.
 */
#include "platform/PlatformServices.h"

#include <QDir>
#include <QFileInfo>

namespace tarn {

QString findFileNoCase(const QString& folder, const QString& name)
{
    const QString exact = folder + QLatin1Char('/') + name;
    if (QFileInfo::exists(exact))
        return exact;
    const QDir dir(folder);
    for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    // Callers must test existence themselves, as hasEntryNoCase() does.
    return exact;
}

} // namespace tarn
