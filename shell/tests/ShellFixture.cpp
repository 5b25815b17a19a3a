#include "shell/tests/ShellFixture.h"
#include "data/CBrandvaleServer.h"
#include "live/frmCurrentEvents.h"
#include "shell/Twips.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTreeView>

namespace tarn::testing {

QApplication& application()
{
    // The test main makes one; a program without it gets one here.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return *app;
    static int argc = 1;
    static char name[] = "tarn-tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnwick Remote"));
    return *app;
}

ShellFixture::ShellFixture()
{
    application();
    settings = std::make_unique<SettingsStore>(m_root.filePath(QStringLiteral("config/settings.ini")));
    QDir().mkpath(programFolder());
    writeCustomerIni("[Tarnwick Remote]\r\nNetwork = 1000\r\nMaxPing = 200\r\n");
    platform.prompt = &prompt;
    platform.network = &network;
    platform.sound = &sound;
    platform.clock = &clock;
    platform.settings = settings.get();
    platform.printers = &printers;
    platform.clipboard = &clipboard;
    platform.launcher = &launcher;
    platform.programFolder = programFolder();
    platform.databaseTimeoutSeconds = 1;
}

ShellFixture::~ShellFixture()
{
    form.reset();
}

void ShellFixture::writeCustomerIni(const QByteArray& content) const
{
    QFile f(programFolder() + QStringLiteral("/Customer.ini"));
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write Customer.ini");
    f.write(content);
}

QString ShellFixture::station(const QString& name, station::CreateOptions options) const
{
    const QString dir = m_root.filePath(QStringLiteral("stations/") + name);
    QDir().mkpath(dir);
    station::createStation(dir, options);
    return dir;
}

void ShellFixture::addProfile(const QString& name, const QString& folder)
{
    settings->write(QStringLiteral("Profiles"), name, folder);
}

void ShellFixture::useProfile(int index)
{
    settings->write(QStringLiteral("CurrentConnection"), QStringLiteral("CurrentIndex"), QString::number(index));
}

void ShellFixture::setSetting(const QString& section, const QString& key, const QString& value)
{
    settings->write(section, key, value);
}

QString ShellFixture::setting(const QString& section, const QString& key) const
{
    return settings->read(section, key, QStringLiteral("<missing>"));
}

RecordingForm& ShellFixture::start()
{
    form = std::make_unique<RecordingForm>(platform);
    if (form->bvs && form->bvs->CheckBufferTimer)
        form->bvs->CheckBufferTimer->stop();
    return *form;
}

void ShellFixture::tick()
{
    form->bvs->CheckBufferTimer_Timer(0);
}

qint64 ShellFixture::append(const QString& dir, const char* code, std::optional<int> zone, int sparks, int hundredths)
{
    station::NewEvent e;
    e.code = QString::fromLatin1(code);
    e.zone = zone;
    e.sparks = sparks;
    e.when = QDateTime(QDate(2011, 6, 14), QTime(10, 8, 3));
    e.hundredths = hundredths;
    return station::appendEvent(dir, e);
}

qint64 ShellFixture::appendCardEvent(const QString& dir, const char* code, int rack, int card)
{
    station::NewEvent e;
    e.code = QString::fromLatin1(code);
    e.rack = rack;
    e.card = card;
    e.when = QDateTime(QDate(2011, 6, 14), QTime(10, 8, 3));
    return station::appendEvent(dir, e);
}

int ShellFixture::px(double twips) const
{
    return twips::toPixels(twips, twips::dpiY(form.get()));
}

double ShellFixture::tw(int pixels) const
{
    return twips::fromPixels(pixels, twips::dpiY(form.get()));
}

QStringList rowTexts(const BrandvaleForm& form, int row)
{
    QStringList texts;
    const frmCurrentEvents* window = form.currentEvents();
    if (!window)
        return texts;
    const QAbstractItemModel* model = window->list()->model();
    if (row < 0 || row >= model->rowCount())
        return texts;
    for (int c = 0; c < 5; ++c)
        texts << model->index(row, c).data().toString();
    return texts;
}

} // namespace tarn::testing
