#pragma once
// Debian's mosquitto broker on a free loopback port for the forwarding
// tests, test certificates made with the openssl tool, and a subscriber on
// libmosquitto that keeps everything it receives.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <mutex>
#include <vector>

struct mosquitto;
struct mosquitto_message;

namespace tarn::forward::testing {

// Runs the event loop until `done` holds. The bound only keeps a broken
// test from hanging; it is no measure of speed.
bool waitUntil(const std::function<bool()>& done, int boundMs = 120000);

// A certificate authority, a server certificate of it for "localhost" and
// 127.0.0.1, a client certificate of it, and a second authority that signed
// nothing.
struct TestCertificates {
    QString caFile, serverCert, serverKey, clientCert, clientKey, otherCaFile;
    QString error; // why they could not be made
};
TestCertificates makeCertificates(const QString& folder);

class TestBroker {
public:
    struct Options {
        bool tls = false;
        bool clientCertificates = false; // with TLS: only clients with a certificate of the authority
        QString user, password;          // when set, only this user gets in
    };

    TestBroker();
    ~TestBroker();

    // Empty when the broker can run here, else why not (for GTEST_SKIP).
    static QString missing();

    // Starts the broker (again on the same port when it ran before) and
    // waits until it listens. False with error() when it does not start.
    bool start(const Options& options);
    bool start() { return start(m_options); }
    // Stops it cleanly (it keeps its sessions on disk for the next start).
    void stop();

    int port() const { return m_port; }
    QString folder() const { return m_dir.path(); }
    const TestCertificates& certificates() const { return m_certs; }
    QString error() const { return m_error; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    Options m_options;
    TestCertificates m_certs;
    int m_port = 0;
    QString m_error;
};

// A subscriber with a session the broker keeps while it is away (clean
// session off, QoS 1), so it misses nothing across a broker restart.
class TestSubscriber {
public:
    struct Message {
        QString topic;
        QByteArray payload;
        bool retained = false;
        qint64 receivedMs = 0; // this computer's clock when it arrived (ms since 1970)
    };

    TestSubscriber(int port, const QString& topicFilter, const QString& clientId = QStringLiteral("tarn-test-subscriber"));
    ~TestSubscriber();

    bool subscribed() const;
    std::vector<Message> messages() const;
    size_t count() const;
    std::vector<Message> messagesOn(const QString& topic) const;

private:
    static void onConnect(mosquitto*, void* self, int rc);
    static void onSubscribe(mosquitto*, void* self, int, int, const int*);
    static void onMessage(mosquitto*, void* self, const mosquitto_message* message);

    mosquitto* m_mosq = nullptr;
    QByteArray m_filter;
    mutable std::mutex m_mutex;
    bool m_subscribed = false;
    std::vector<Message> m_messages;
};

} // namespace tarn::forward::testing
