#pragma once
// The watch service as a real process for the tests: a folder with its
// watch.conf, settings store (the profiles), Customer.ini and outbox, the
// program started and stopped (SIGTERM) or killed (SIGKILL), and its log
// lines.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <utility>
#include <vector>

namespace tarn::service::testing {

class ServiceProcess {
public:
    struct Options {
        int port = 0;
        QString user, password; // a password file is written when set
        QString caFile;         // TLS when set
        qint64 outboxBound = 0; // 0: the default
    };

    // `profiles`: name and station folder, in list order.
    ServiceProcess(const Options& broker, const std::vector<std::pair<QString, QString>>& profiles, int pollMs = 200);
    ~ServiceProcess();

    QString folder() const { return m_dir.path(); }
    QString configFile() const;

    // An environment variable of the runs that follow.
    void setEnvironment(const QString& name, const QString& value);
    bool start();
    // SIGTERM and the exit code (-1: it did not end, or crashed).
    int terminate();
    void kill();
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    qint64 pid() const { return m_process.processId(); }
    // Every line it logged so far (all runs).
    QStringList log();

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QStringList m_log;
    QByteArray m_partial;
};

} // namespace tarn::service::testing
