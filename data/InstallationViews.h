#pragma once
// The installation's configuration as a station's worker reads it from the
// station's folder: TarnConfig.xml and the four style sheets, read again
// only when one of them changed, and the views made from them off the
// window thread.
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarn {

// The installation's configuration as a worker read it: the customer text
// and the four views, each with its failure if it could not be made.
struct InstallationViews {
    struct Result {
        QString file; // the file it was made from (the style sheet, or TarnConfig.xml)
        QString text;
        bool failed = false;
        long number = 0;
        QString description;
    };
    Result customer;              // the first top-level node of TarnConfig.xml
    QHash<QString, Result> views; // by style sheet name ("ZoneControl.xsl", ...)
};

// Reads the configuration files of `folder` when any of them changed since
// the last read (or always on `force`) and makes the views; nothing when
// nothing changed. The files are looked at (on a share a change is seen only
// by looking) at most every `LookEveryMs` of the watch's clock `now`:
// nothing that must be quick follows a configuration change, and the
// station's events are read every tick all the same. The files are read with no lock held, and only parsing
// and transforming share the one lock of the XML libraries' global state.
class InstallationReader {
public:
    static constexpr qint64 LookEveryMs = 5000;

    std::optional<InstallationViews> read(const QString& folder, bool force, const QDateTime& now);

private:
    // When the files were last looked at (UTC); a clock set back looks again.
    QDateTime m_lastLook;
    // What the files were when last read (paths, identities, sizes, change
    // times), and the files as found in the folder's letter case.
    QByteArray m_stamp;
    QStringList m_files;
};

} // namespace tarn
