/*
 * Sets up a test's temporary folder and connects the platform services to objects the fixture
 * owns. The constructor creates the program folder, writes Customer.ini into it and fills
 * `platform` with addresses of its own members. Later calls build station folders under the same
 * root, change the settings through the one store the platform also holds, and append events to a
 * station by its folder path. runEventsWhile stands apart and keeps Qt's event loop turning until
 * a condition ends or time runs out.
 */
#include "tests/ProgramFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QFile>
#include <stdexcept>

namespace tarn::testing {

void runEventsWhile(const std::function<bool()>& busy, int limitMs)
{
    QElapsedTimer t;
    t.start();
    // A condition that never ends stops the loop at `limitMs` without an error, so the caller has
    // to check the outcome itself.
    while (busy() && t.elapsed() < limitMs) {
        QCoreApplication::processEvents();
        QThread::usleep(300);
    }
    // One last pass delivers what was queued while the loop slept or just as the condition ended.
    QCoreApplication::processEvents();
}

ProgramFixture::ProgramFixture(int pollMs)
{
    settings = std::make_unique<SettingsStore>(root.filePath(QStringLiteral("config/settings.ini")));
    // QFile creates no folders, so the program folder has to exist before Customer.ini is written.
    QDir().mkpath(programFolder());
    writeCustomerIni(QStringLiteral("[Tarnwick Remote]\r\nNetwork = %1\r\nMaxPing = 200\r\n").arg(pollMs).toLatin1());
    // These are addresses of members, so `platform` must not be used after the fixture is gone.
    platform.prompt = &prompt;
    platform.network = &network;
    platform.sound = &sound;
    platform.clock = &clock;
    platform.settings = settings.get();
    platform.printers = &printers;
    platform.clipboard = &clipboard;
    platform.launcher = &launcher;
    platform.folders = &folders;
    platform.files = &files;
    platform.fonts = &fonts;
    platform.browser = &browser;
    platform.saveFiles = &saveFiles;
    platform.documents = &documents;
    platform.programFolder = programFolder();
    platform.spreadsheetFolder = root.filePath(QStringLiteral("cache/Spreadsheets"));
    platform.databaseTimeoutSeconds = 1;
}

ProgramFixture::~ProgramFixture() = default;

void ProgramFixture::writeCustomerIni(const QByteArray& content) const
{
    QFile f(programFolder() + QStringLiteral("/Customer.ini"));
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write Customer.ini");
    f.write(content);
}

QString ProgramFixture::station(const QString& name, station::CreateOptions options) const
{
    const QString dir = root.filePath(QStringLiteral("stations/") + name);
    QDir().mkpath(dir);
    station::createStation(dir, options);
    return dir;
}

void ProgramFixture::addProfile(const QString& name, const QString& folder)
{
    settings->write(QStringLiteral("Profiles"), name, folder);
}

void ProgramFixture::useProfile(int index)
{
    settings->write(QStringLiteral("CurrentConnection"), QStringLiteral("CurrentIndex"), QString::number(index));
}

void ProgramFixture::setSetting(const QString& section, const QString& key, const QString& value)
{
    settings->write(section, key, value);
}

QString ProgramFixture::setting(const QString& section, const QString& key) const
{
    // The marker keeps an absent value apart from one stored as an empty text.
    return settings->read(section, key, QStringLiteral("<missing>"));
}

qint64 ProgramFixture::append(const QString& dir, const char* code, std::optional<int> zone, int sparks,
                              int hundredths)
{
    station::NewEvent e = ev(code, zone, sparks);
    e.hundredths = hundredths;
    return station::appendEvent(dir, e);
}

qint64 ProgramFixture::appendCardEvent(const QString& dir, const char* code, int rack, int card)
{
    station::NewEvent e = ev(code);
    e.rack = rack;
    e.card = card;
    return station::appendEvent(dir, e);
}

} // namespace tarn::testing
