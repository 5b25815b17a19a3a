#include "watch/service/tests/ServiceProcess.h"

#include <QFile>
#include <QProcessEnvironment>

#include <signal.h>

namespace tarn::service::testing {

namespace {

void writeFile(const QString& file, const QByteArray& text, QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner)
{
    QFile f(file);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(text);
    f.close();
    f.setPermissions(permissions);
}

} // namespace

ServiceProcess::ServiceProcess(const Options& broker, const std::vector<std::pair<QString, QString>>& profiles, int pollMs)
{
    QByteArray settings = "[CurrentConnection]\nCurrentIndex=1\n\n[Profiles]\n";
    for (const auto& [name, path] : profiles)
        settings += name.toUtf8() + "=" + path.toUtf8() + "\n";
    writeFile(m_dir.filePath(QStringLiteral("settings.ini")), settings);
    writeFile(m_dir.filePath(QStringLiteral("Customer.ini")), "[Tarnwick Remote]\r\nNetwork = " + QByteArray::number(pollMs) + "\r\nMaxPing = 200\r\n",
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    QByteArray conf = "[broker]\nhost = " + QByteArray(broker.caFile.isEmpty() ? "127.0.0.1" : "localhost") + "\nport = "
        + QByteArray::number(broker.port) + "\nreconnect_min = 0.2\nreconnect_max = 0.5\nclient_id = tarn-watch-under-test\n";
    if (!broker.user.isEmpty()) {
        writeFile(m_dir.filePath(QStringLiteral("password")), broker.password.toUtf8() + "\n");
        conf += "username = " + broker.user.toUtf8() + "\npassword_file = " + m_dir.filePath(QStringLiteral("password")).toUtf8() + "\n";
    }
    if (!broker.caFile.isEmpty())
        conf += "[tls]\nca_file = " + broker.caFile.toUtf8() + "\n";
    conf += "[topics]\nprefix = test/plant\n[outbox]\nfolder = " + m_dir.filePath(QStringLiteral("outbox")).toUtf8() + "\n" + (broker.outboxBound > 0 ? "bound = " + QByteArray::number(broker.outboxBound) + "\n" : QByteArray()) + "[settings]\nstore = "
        + m_dir.filePath(QStringLiteral("settings.ini")).toUtf8() + "\ncustomer_ini = " + m_dir.filePath(QStringLiteral("Customer.ini")).toUtf8()
        + "\n";
    writeFile(configFile(), conf);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("JOURNAL_STREAM"));
    env.insert(QStringLiteral("HOME"), m_dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
}

ServiceProcess::~ServiceProcess()
{
    if (running())
        kill();
}

QString ServiceProcess::configFile() const
{
    return m_dir.filePath(QStringLiteral("watch.conf"));
}

void ServiceProcess::setEnvironment(const QString& name, const QString& value)
{
    QProcessEnvironment env = m_process.processEnvironment();
    env.insert(name, value);
    m_process.setProcessEnvironment(env);
}

bool ServiceProcess::start()
{
    m_process.start(QStringLiteral(TARN_WATCH_SERVICE), {QStringLiteral("--config"), configFile()});
    return m_process.waitForStarted(10000);
}

int ServiceProcess::terminate()
{
    ::kill(pid_t(m_process.processId()), SIGTERM);
    if (!m_process.waitForFinished(60000))
        return -1;
    log();
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

void ServiceProcess::kill()
{
    ::kill(pid_t(m_process.processId()), SIGKILL);
    m_process.waitForFinished(60000);
    log();
}

QStringList ServiceProcess::log()
{
    m_partial += m_process.readAllStandardError();
    qsizetype end;
    while ((end = m_partial.indexOf('\n')) >= 0) {
        m_log << QString::fromUtf8(m_partial.left(end));
        m_partial.remove(0, end + 1);
    }
    return m_log;
}

} // namespace tarn::service::testing
