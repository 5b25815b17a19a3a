#include "watch/forward/tests/TestBroker.h"

#include <QDateTime>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <arpa/inet.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarn::forward::testing {

namespace {

QString brokerProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("mosquitto"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin"), QStringLiteral("/usr/bin")});
}

int freePort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

bool listening(int port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(quint16(port));
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

// Runs a tool to its end; its output when it fails.
QString run(const QString& program, const QStringList& args, const QString& folder)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return program + QLatin1Char(' ') + args.join(QLatin1Char(' ')) + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAll()) + p.errorString();
    return {};
}

} // namespace

bool waitUntil(const std::function<bool()>& done, int boundMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > boundMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

TestCertificates makeCertificates(const QString& folder)
{
    TestCertificates c;
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty()) {
        c.error = QStringLiteral("the openssl tool is missing");
        return c;
    }
    QFile ext(folder + QStringLiteral("/server.ext"));
    ext.open(QIODevice::WriteOnly);
    ext.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n");
    ext.close();
    const auto args = [](const char* text) { return QString::fromLatin1(text).split(QLatin1Char(' ')); };
    // Elliptic-curve keys: quick to make.
    const QStringList key = args("-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes");
    const auto authority = [&](const QString& name) {
        return run(openssl, args("req -x509 -days 36500") + key + QStringList{QStringLiteral("-keyout"), name + QStringLiteral(".key"), QStringLiteral("-out"), name + QStringLiteral(".crt"), QStringLiteral("-subj"), QStringLiteral("/CN=") + name}, folder);
    };
    const auto signedByCa = [&](const QString& name, const QString& subject, const QStringList& more) {
        const QString e = run(openssl, QStringList{QStringLiteral("req")} + key + QStringList{QStringLiteral("-keyout"), name + QStringLiteral(".key"), QStringLiteral("-out"), name + QStringLiteral(".csr"), QStringLiteral("-subj"), subject}, folder);
        if (!e.isEmpty())
            return e;
        return run(openssl, args("x509 -req -days 36500 -CA ca.crt -CAkey ca.key -CAcreateserial") + QStringList{QStringLiteral("-in"), name + QStringLiteral(".csr"), QStringLiteral("-out"), name + QStringLiteral(".crt")} + more, folder);
    };
    for (const auto& make : std::initializer_list<std::function<QString()>>{
             [&] { return authority(QStringLiteral("ca")); },
             [&] { return authority(QStringLiteral("otherca")); },
             [&] { return signedByCa(QStringLiteral("server"), QStringLiteral("/CN=localhost"), args("-extfile server.ext")); },
             [&] { return signedByCa(QStringLiteral("client"), QStringLiteral("/CN=watch"), {}); }}) {
        c.error = make();
        if (!c.error.isEmpty())
            return c;
    }
    c.caFile = folder + QStringLiteral("/ca.crt");
    c.otherCaFile = folder + QStringLiteral("/otherca.crt");
    c.serverCert = folder + QStringLiteral("/server.crt");
    c.serverKey = folder + QStringLiteral("/server.key");
    c.clientCert = folder + QStringLiteral("/client.crt");
    c.clientKey = folder + QStringLiteral("/client.key");
    return c;
}

TestBroker::TestBroker() = default;

TestBroker::~TestBroker()
{
    stop();
}

QString TestBroker::missing()
{
    if (brokerProgram().isEmpty())
        return QStringLiteral("Debian's mosquitto broker is not installed (scripts/install-deps.sh installs it)");
    return {};
}

bool TestBroker::start(const Options& options)
{
    m_options = options;
    m_error.clear();
    const QString dir = m_dir.path();
    if (m_port == 0)
        m_port = freePort();
    QByteArray conf;
    // Run as root (a container), the broker would give up its rights and
    // then not read its own test files.
    if (::geteuid() == 0)
        conf += "user root\n";
    conf += "listener " + QByteArray::number(m_port) + " 127.0.0.1\n";
    // Nothing queued for a slow subscriber is dropped.
    conf += "max_queued_messages 0\n";
    conf += "persistence true\npersistence_location " + QFile::encodeName(dir) + "/\n";
    conf += "log_dest file " + QFile::encodeName(dir) + "/broker.log\nlog_type all\n";
    if (!options.user.isEmpty()) {
        const QString passwd = dir + QStringLiteral("/passwd");
        if (!QFile::exists(passwd)) {
            const QString e = run(QStandardPaths::findExecutable(QStringLiteral("mosquitto_passwd")), {QStringLiteral("-c"), QStringLiteral("-b"), passwd, options.user, options.password}, dir);
            if (!e.isEmpty()) {
                m_error = e;
                return false;
            }
        }
        conf += "allow_anonymous false\npassword_file " + QFile::encodeName(passwd) + "\n";
    } else {
        conf += "allow_anonymous true\n";
    }
    if (options.tls) {
        if (m_certs.caFile.isEmpty()) {
            m_certs = makeCertificates(dir);
            if (!m_certs.error.isEmpty()) {
                m_error = m_certs.error;
                return false;
            }
        }
        conf += "cafile " + QFile::encodeName(m_certs.caFile) + "\ncertfile " + QFile::encodeName(m_certs.serverCert) + "\nkeyfile "
            + QFile::encodeName(m_certs.serverKey) + "\n";
        if (options.clientCertificates)
            conf += "require_certificate true\n";
    }
    QFile f(dir + QStringLiteral("/mosquitto.conf"));
    if (!f.open(QIODevice::WriteOnly) || f.write(conf) != conf.size()) {
        m_error = f.errorString();
        return false;
    }
    f.close();
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(brokerProgram(), {QStringLiteral("-c"), f.fileName()});
    if (!m_process.waitForStarted(-1)) {
        m_error = m_process.errorString();
        return false;
    }
    // Until it listens, or ends (its port taken, a bad configuration).
    while (!listening(m_port)) {
        if (m_process.state() == QProcess::NotRunning || m_process.waitForFinished(20)) {
            QFile log(dir + QStringLiteral("/broker.log"));
            log.open(QIODevice::ReadOnly);
            m_error = QStringLiteral("mosquitto ended: ") + QString::fromLocal8Bit(m_process.readAll() + log.readAll());
            return false;
        }
    }
    return true;
}

void TestBroker::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    m_process.waitForFinished(-1);
}

TestSubscriber::TestSubscriber(int port, const QString& topicFilter, const QString& clientId)
    : m_filter(topicFilter.toUtf8())
{
    mosquitto_lib_init();
    m_mosq = mosquitto_new(clientId.toUtf8().constData(), false, this);
    mosquitto_connect_callback_set(m_mosq, &TestSubscriber::onConnect);
    mosquitto_subscribe_callback_set(m_mosq, &TestSubscriber::onSubscribe);
    mosquitto_message_callback_set(m_mosq, &TestSubscriber::onMessage);
    mosquitto_reconnect_delay_set(m_mosq, 1, 1, false);
    mosquitto_connect_async(m_mosq, "127.0.0.1", port, 30);
    mosquitto_loop_start(m_mosq);
}

TestSubscriber::~TestSubscriber()
{
    mosquitto_disconnect(m_mosq);
    mosquitto_loop_stop(m_mosq, false);
    mosquitto_destroy(m_mosq);
}

void TestSubscriber::onConnect(mosquitto* mosq, void* self, int rc)
{
    if (rc == 0)
        mosquitto_subscribe(mosq, nullptr, static_cast<TestSubscriber*>(self)->m_filter.constData(), 1);
}

void TestSubscriber::onSubscribe(mosquitto*, void* self, int, int, const int*)
{
    auto* s = static_cast<TestSubscriber*>(self);
    std::lock_guard lock(s->m_mutex);
    s->m_subscribed = true;
}

void TestSubscriber::onMessage(mosquitto*, void* self, const mosquitto_message* m)
{
    auto* s = static_cast<TestSubscriber*>(self);
    std::lock_guard lock(s->m_mutex);
    s->m_messages.push_back({QString::fromUtf8(m->topic), QByteArray(static_cast<const char*>(m->payload), m->payloadlen), m->retain,
                             QDateTime::currentMSecsSinceEpoch()});
}

size_t TestSubscriber::count() const
{
    std::lock_guard lock(m_mutex);
    return m_messages.size();
}

bool TestSubscriber::subscribed() const
{
    std::lock_guard lock(m_mutex);
    return m_subscribed;
}

std::vector<TestSubscriber::Message> TestSubscriber::messages() const
{
    std::lock_guard lock(m_mutex);
    return m_messages;
}

std::vector<TestSubscriber::Message> TestSubscriber::messagesOn(const QString& topic) const
{
    std::vector<Message> on;
    for (const Message& m : messages())
        if (m.topic == topic)
            on.push_back(m);
    return on;
}

} // namespace tarn::forward::testing
