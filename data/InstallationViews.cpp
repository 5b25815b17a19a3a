#include "data/InstallationViews.h"
#include "config/ConfigDocument.h"
#include "platform/Failure.h"
#include "platform/PlatformServices.h"

#include <QFile>

#include <functional>
#include <mutex>
#include <vector>

#include <sys/stat.h>

namespace tarn {

namespace {

const char* const kStyleSheets[] = {"ZoneConfig.xsl", "ZoneControl.xsl", "ZoneList.xsl", "ConsoleControl.xsl"};

// The parsing and the transformations share libxml2's and libxslt's global
// state (error handlers, security settings): one at a time.
std::mutex& configMutex()
{
    static std::mutex m;
    return m;
}

QByteArray stampOf(const QStringList& files, bool& allThere)
{
    QByteArray stamp;
    allThere = true;
    for (const QString& file : files) {
        struct stat st {};
        stamp += QFile::encodeName(file);
        if (::stat(QFile::encodeName(file).constData(), &st) == 0)
            stamp += QByteArray::number(quint64(st.st_ino)) + ':' + QByteArray::number(qint64(st.st_size)) + ':'
                + QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.' + QByteArray::number(qint64(st.st_mtim.tv_nsec));
        else
            allThere = false;
        stamp += ';';
    }
    return stamp;
}

} // namespace

std::optional<InstallationViews> InstallationReader::read(const QString& folder, bool force, const QDateTime& now)
{
    if (!force && !m_files.isEmpty() && m_lastLook.isValid() && now >= m_lastLook && m_lastLook.msecsTo(now) < LookEveryMs)
        return std::nullopt;
    m_lastLook = now;
    // The files' names (in whatever letter case the folder has them) are
    // looked for again only when one of them cannot be found where it was.
    bool allThere = false;
    QByteArray stamp;
    if (!force && !m_files.isEmpty())
        stamp = stampOf(m_files, allThere);
    if (!allThere) {
        m_files = QStringList{findFileNoCase(folder, QStringLiteral("TarnConfig.xml"))};
        for (const char* sheet : kStyleSheets)
            m_files << findFileNoCase(folder, QString::fromLatin1(sheet));
        stamp = stampOf(m_files, allThere);
    }
    if (!force && stamp == m_stamp)
        return std::nullopt;
    m_stamp = stamp;
    InstallationViews views;
    // The files are read here, with no lock held: a share that hangs holds
    // this worker only, not every other station's reading of its own.
    const config::XmlSource config = config::XmlSource::read(m_files.at(0));
    std::vector<config::XmlSource> sheets;
    for (int i = 0; i < 4; ++i)
        sheets.push_back(config::XmlSource::read(m_files.at(i + 1)));
    std::lock_guard<std::mutex> lock(configMutex());
    const auto run = [](InstallationViews::Result& r, const std::function<QString()>& make) {
        try {
            r.text = make();
        } catch (const Failure& f) {
            r.failed = true;
            r.number = f.number();
            r.description = f.description();
        } catch (const std::exception& e) {
            r.failed = true;
            r.number = err::InvalidProcedureCall;
            r.description = QString::fromLocal8Bit(e.what());
        }
    };
    views.customer.file = config.file;
    run(views.customer, [&] { return config::topLevelNodeText(config, 1); });
    for (int i = 0; i < 4; ++i) {
        InstallationViews::Result r;
        const config::XmlSource& sheet = sheets[size_t(i)];
        r.file = sheet.file;
        run(r, [&] { return config::transform(config, sheet); });
        views.views.insert(QString::fromLatin1(kStyleSheets[i]), r);
    }
    return views;
}

} // namespace tarn
