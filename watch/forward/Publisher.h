#pragma once
// Sends the outbox's events to an MQTT broker (libmosquitto, MQTT 3.1.1 or
// 5) and removes each from the outbox when the broker acknowledges it
// (QoS 1). Also keeps the stations' states, retained, and the service's
// presence ("online"; "offline" as its last will and when it stops).
//
// The connection runs on a thread of its own: connecting, TLS, the
// broker's answer and reconnecting with a growing pause never hold up the
// thread that owns the publisher. Each connection is a fresh client, so the
// only events sent again after a lost connection are the ones the outbox
// still holds, in the order it took them. A failure to connect is logged
// once (not at every retry) and again only when it changes.
#include "watch/forward/Outbox.h"

#include <QHash>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

struct mosquitto;

namespace tarn::forward {

struct BrokerSettings {
    QString host = QStringLiteral("localhost");
    int port = 1883;
    int protocol = 4; // 4: MQTT 3.1.1, 5: MQTT 5
    QString clientId; // empty: "tarnwick-watch-" + the host name
    QString username;
    QString password;     // read from the password file
    QString passwordFile; // named in the log when the broker refuses it
    QString caFile;       // TLS when set
    QString certFile;     // client certificate and its key, both or none
    QString keyFile;
    int keepAliveSeconds = 30;
    int reconnectMinMs = 1000; // first pause after a failure, doubled up to ...
    int reconnectMaxMs = 60000;
    QString prefix = QStringLiteral("tarnwick");
};

enum class StationState { Normal,
                          Alarm,
                          Trouble,
                          Unreachable,
                          Fault,
                          NotAnswering };
// "normal", "alarm", "trouble", "unreachable", "fault", "not answering".
QString stateText(StationState state);

// A profile's name as one level of a topic: "/", "+" and "#" (and NUL)
// become "_", an empty name "_".
QString topicLevel(const QString& profile);
QString eventsTopic(const QString& prefix, const QString& profile);
QString stateTopic(const QString& prefix, const QString& profile);
QString presenceTopic(const QString& prefix);

class Publisher : public QObject {
    Q_OBJECT
public:
    // How many events are handed to the client at a time, unacknowledged.
    static constexpr int Window = 100;

    Publisher(BrokerSettings settings, Outbox& outbox, QObject* parent = nullptr);
    ~Publisher() override;

    // Connects (and keeps reconnecting) until stop().
    void start();
    // Says "offline", disconnects and waits for the connection thread.
    void stop();
    // How long stop() waits at most for a broker that no longer answers
    // (its "offline" acknowledged, the disconnect written): 10 s for the
    // service; a desktop closing its window waits less.
    void setStopWaitMs(int ms) { m_stopWaitMs = ms; }
    // The outbox took new events: send them when connected.
    void outboxChanged();
    // A station's state, retained; sent again on every connection.
    void setState(const QString& profile, StationState state);

    bool isConnected() const { return m_connectedGeneration != 0; }
    // Connections tried so far (each retry counts).
    int attempts() const { return m_attempts.load(); }

signals:
    // One line for the service's log.
    void logMessage(const QString& line);
    void connectedChanged(bool connected);
    // Events the broker acknowledged, removed from the outbox: their ids.
    void acknowledged(const QStringList& messageIds);

private:
    enum class Problem { None,
                         Unreachable,
                         Tls,
                         Refused,
                         Lost };

    void run();
    bool pauseBeforeRetry(int ms);
    void report(Problem problem, const QString& text);
    std::pair<Problem, QString> describeFailure(int rc, bool wasConnected) const;
    QString broker() const;
    void log(const QString& line);
    void publishStates(mosquitto* mosq);
    // On the owner's thread.
    void onConnected(quint64 generation);
    void onDisconnected(quint64 generation);
    void onAcknowledged(quint64 generation, int mid);
    void flushAcknowledged();
    void feed();

    static void connectCallback(mosquitto* mosq, void* self, int rc);
    static void publishCallback(mosquitto* mosq, void* self, int mid);
    static void logCallback(mosquitto* mosq, void* self, int level, const char* text);

    const BrokerSettings m_settings;
    Outbox& m_outbox;

    // The connection thread and what it shares.
    std::thread m_thread;
    std::mutex m_mutex; // guards m_mosq, m_generation, m_online, m_stopping
    std::condition_variable m_wake;
    mosquitto* m_mosq = nullptr;
    quint64 m_generation = 0;
    bool m_stopping = false;
    bool m_online = false; // the broker accepted the connection of m_mosq
    int m_offlineMid = -1; // stopping: the "offline" message and whether it arrived
    bool m_offlineAcknowledged = false;
    bool m_disconnecting = false;
    int m_stopWaitMs = 10000;
    std::chrono::steady_clock::time_point m_stopDeadline;
    std::mutex m_statesMutex;
    std::map<QString, QString> m_states; // topic -> state text
    std::atomic<int> m_attempts{0};
    // Connection thread only.
    Problem m_lastProblem = Problem::None;
    quint64 m_loopGeneration = 0;
    int m_connackCode = 0;
    QString m_libraryError;
    bool m_connackOk = false;

    // Owner's thread only.
    quint64 m_connectedGeneration = 0;
    std::map<int, Outbox::Message> m_handed; // mid -> event
    qint64 m_lastHandedSeq = 0;
    std::vector<qint64> m_ackedSeqs;
    QStringList m_ackedIds;
    bool m_flushQueued = false;
};

} // namespace tarn::forward
