#include "watch/forward/Publisher.h"

#include "platform/Failure.h"

#include <QCoreApplication>
#include <QSysInfo>
#include <QTimer>
#include <chrono>
#include <mosquitto.h>
#include <mutex>

namespace tarn::forward {

namespace {

QByteArray local(const QString& text)
{
    return text.toUtf8();
}

// A path for libmosquitto, or null when none is set.
struct OptionalPath {
    explicit OptionalPath(const QString& path) : bytes(path.toLocal8Bit()), set(!path.isEmpty()) {}
    const char* get() const { return set ? bytes.constData() : nullptr; }
    QByteArray bytes;
    bool set;
};

// A service has no terminal: an encrypted key is refused, not asked for.
int noKeyPassword(char*, int, int, void*)
{
    return 0;
}

const QByteArray Online = "online";
const QByteArray Offline = "offline";

} // namespace

QString stateText(StationState state)
{
    switch (state) {
    case StationState::Normal: return QStringLiteral("normal");
    case StationState::Alarm: return QStringLiteral("alarm");
    case StationState::Trouble: return QStringLiteral("trouble");
    case StationState::Unreachable: return QStringLiteral("unreachable");
    case StationState::Fault: return QStringLiteral("fault");
    case StationState::NotAnswering: return QStringLiteral("not answering");
    }
    return {};
}

QString topicLevel(const QString& profile)
{
    if (profile.isEmpty())
        return QStringLiteral("_");
    QString level = profile;
    for (QChar& c : level)
        if (c == QLatin1Char('/') || c == QLatin1Char('+') || c == QLatin1Char('#') || c.unicode() == 0)
            c = QLatin1Char('_');
    return level;
}

QString eventsTopic(const QString& prefix, const QString& profile)
{
    return prefix + QLatin1Char('/') + topicLevel(profile) + QStringLiteral("/events");
}

QString stateTopic(const QString& prefix, const QString& profile)
{
    return prefix + QLatin1Char('/') + topicLevel(profile) + QStringLiteral("/state");
}

QString presenceTopic(const QString& prefix)
{
    return prefix + QStringLiteral("/watch");
}

Publisher::Publisher(BrokerSettings settings, Outbox& outbox, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)), m_outbox(outbox)
{
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

Publisher::~Publisher()
{
    stop();
}

QString Publisher::broker() const
{
    return QStringLiteral("%1:%2").arg(m_settings.host).arg(m_settings.port);
}

void Publisher::log(const QString& line)
{
    QMetaObject::invokeMethod(
        this, [this, line] { emit logMessage(line); }, Qt::QueuedConnection);
}

void Publisher::start()
{
    if (m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = false;
        m_disconnecting = false;
        m_offlineAcknowledged = false;
        m_offlineMid = -1;
    }
    m_thread = std::thread([this] { run(); });
}

void Publisher::stop()
{
    if (!m_thread.joinable())
        return;
    {
        std::unique_lock lock(m_mutex);
        m_stopping = true;
        m_stopDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_stopWaitMs);
        if (m_mosq && m_online) {
            // A clean disconnect does not send the last will: say it here,
            // and disconnect once the broker has it. (Closing while its
            // acknowledgement is unread would reset the connection, and the
            // broker could take that for a lost client and send the will
            // as well.)
            const QByteArray topic = local(presenceTopic(m_settings.prefix));
            int mid = 0;
            if (mosquitto_publish(m_mosq, &mid, topic.constData(), int(Offline.size()), Offline.constData(), 1, true)
                == MOSQ_ERR_SUCCESS) {
                m_offlineMid = mid;
                m_wake.wait_until(lock, m_stopDeadline, [this] { return m_offlineAcknowledged || !m_online; });
            }
            if (m_mosq && m_online) {
                mosquitto_disconnect(m_mosq);
                m_disconnecting = true;
            }
        }
    }
    m_wake.notify_all();
    m_thread.join();
    if (m_flushQueued)
        flushAcknowledged();
    if (m_connectedGeneration != 0) {
        m_connectedGeneration = 0;
        m_handed.clear();
        emit connectedChanged(false);
    }
}

void Publisher::outboxChanged()
{
    feed();
}

void Publisher::setState(const QString& profile, StationState state)
{
    const QString topic = stateTopic(m_settings.prefix, profile);
    const QByteArray text = local(stateText(state));
    {
        std::lock_guard lock(m_statesMutex);
        m_states[topic] = stateText(state);
    }
    std::lock_guard lock(m_mutex);
    if (m_mosq && m_online) {
        const QByteArray t = local(topic);
        mosquitto_publish(m_mosq, nullptr, t.constData(), int(text.size()), text.constData(), 1, true);
    }
}

void Publisher::publishStates(mosquitto* mosq)
{
    std::map<QString, QString> states;
    {
        std::lock_guard lock(m_statesMutex);
        states = m_states;
    }
    for (const auto& [topic, text] : states) {
        const QByteArray t = local(topic), payload = local(text);
        mosquitto_publish(mosq, nullptr, t.constData(), int(payload.size()), payload.constData(), 1, true);
    }
}

bool Publisher::pauseBeforeRetry(int ms)
{
    std::unique_lock lock(m_mutex);
    m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopping; });
    return !m_stopping;
}

void Publisher::report(Problem problem, const QString& text)
{
    // A problem is logged when it starts, not again at every retry; a
    // connection that is made is always logged.
    if (problem != Problem::None && problem == m_lastProblem)
        return;
    m_lastProblem = problem;
    log(text);
}

std::pair<Publisher::Problem, QString> Publisher::describeFailure(int rc, bool wasConnected) const
{
    if (wasConnected)
        return {Problem::Lost, Publisher::tr("The connection to the MQTT broker %1 was lost (%2); reconnecting.").arg(broker(), QString::fromUtf8(mosquitto_strerror(rc)))};
    if (m_connackCode != 0 || rc == MOSQ_ERR_CONN_REFUSED || rc == MOSQ_ERR_AUTH) {
        QString reason = m_connackCode >= 128 ? QString::fromUtf8(mosquitto_reason_string(m_connackCode))
            : m_connackCode != 0              ? QString::fromUtf8(mosquitto_connack_string(m_connackCode))
                                              : QString::fromUtf8(mosquitto_strerror(rc));
        while (reason.endsWith(QLatin1Char('.')))
            reason.chop(1);
        QString text = Publisher::tr("The MQTT broker %1 refused the connection: %2.").arg(broker(), reason);
        if (!m_settings.passwordFile.isEmpty())
            text += QLatin1Char(' ') + Publisher::tr("Check the user name \"%1\" and the password file %2.").arg(m_settings.username, m_settings.passwordFile);
        return {Problem::Refused, text + QLatin1Char(' ') + Publisher::tr("Retrying.")};
    }
    const bool tlsError = rc == MOSQ_ERR_TLS || rc == MOSQ_ERR_TLS_HANDSHAKE
        || (!m_settings.caFile.isEmpty() && m_libraryError.contains(QLatin1String("OpenSSL")));
    if (tlsError) {
        const QString detail = m_libraryError.isEmpty() ? QString::fromUtf8(mosquitto_strerror(rc)) : m_libraryError;
        const QString text = m_settings.certFile.isEmpty()
            ? Publisher::tr("The TLS connection to the MQTT broker %1 failed (%2). Check the CA file %3, and whether the "
                            "broker asks for a client certificate (cert_file and key_file).")
                  .arg(broker(), detail, m_settings.caFile)
            : Publisher::tr("The TLS connection to the MQTT broker %1 failed (%2). Check the CA file %3 and the client "
                            "certificate %4 with its key %5.")
                  .arg(broker(), detail, m_settings.caFile, m_settings.certFile, m_settings.keyFile);
        return {Problem::Tls, text + QLatin1Char(' ') + Publisher::tr("Retrying.")};
    }
    return {Problem::Unreachable, Publisher::tr("The MQTT broker %1 cannot be reached (%2). Retrying.").arg(broker(), QString::fromUtf8(mosquitto_strerror(rc)))};
}

void Publisher::connectCallback(mosquitto* mosq, void* self, int rc)
{
    auto* p = static_cast<Publisher*>(self);
    p->m_connackCode = rc;
    if (rc != 0)
        return;
    p->m_connackOk = true;
    {
        std::lock_guard lock(p->m_mutex);
        if (p->m_stopping)
            return;
        p->m_online = true;
        const QByteArray topic = local(presenceTopic(p->m_settings.prefix));
        mosquitto_publish(mosq, nullptr, topic.constData(), int(Online.size()), Online.constData(), 1, true);
        p->publishStates(mosq);
    }
    p->report(Problem::None, Publisher::tr("Connected to the MQTT broker %1.").arg(p->broker()));
    const quint64 generation = p->m_loopGeneration;
    QMetaObject::invokeMethod(
        p, [p, generation] { p->onConnected(generation); }, Qt::QueuedConnection);
}

void Publisher::publishCallback(mosquitto*, void* self, int mid)
{
    auto* p = static_cast<Publisher*>(self);
    {
        std::lock_guard lock(p->m_mutex);
        if (p->m_stopping && mid == p->m_offlineMid) {
            p->m_offlineAcknowledged = true;
            p->m_wake.notify_all();
        }
    }
    const quint64 generation = p->m_loopGeneration;
    QMetaObject::invokeMethod(
        p, [p, generation, mid] { p->onAcknowledged(generation, mid); }, Qt::QueuedConnection);
}

void Publisher::logCallback(mosquitto*, void* self, int level, const char* text)
{
    if (level == MOSQ_LOG_ERR)
        static_cast<Publisher*>(self)->m_libraryError = QString::fromUtf8(text);
}

void Publisher::run()
{
    const QByteArray clientId = local(m_settings.clientId.isEmpty() ? QStringLiteral("tarnwick-watch-") + QSysInfo::machineHostName() : m_settings.clientId);
    const QByteArray host = local(m_settings.host), user = local(m_settings.username), password = local(m_settings.password);
    const QByteArray will = local(presenceTopic(m_settings.prefix));
    const OptionalPath ca(m_settings.caFile), cert(m_settings.certFile), key(m_settings.keyFile);
    int pause = m_settings.reconnectMinMs;
    for (;;) {
        mosquitto* mosq = nullptr;
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                break;
            // A fresh client for every connection: nothing of an earlier
            // one is sent again behind the outbox's back.
            mosq = mosquitto_new(clientId.constData(), true, this);
            if (!mosq) {
                log(Publisher::tr("The MQTT client cannot be made (%1).").arg(QString::fromLocal8Bit(strerror(errno))));
                break;
            }
            m_mosq = mosq;
            m_online = false;
            m_loopGeneration = ++m_generation;
        }
        ++m_attempts;
        m_connackCode = 0;
        m_connackOk = false;
        m_libraryError.clear();
        mosquitto_threaded_set(mosq, true);
        mosquitto_int_option(mosq, MOSQ_OPT_PROTOCOL_VERSION, m_settings.protocol == 5 ? MQTT_PROTOCOL_V5 : MQTT_PROTOCOL_V311);
        mosquitto_connect_callback_set(mosq, &Publisher::connectCallback);
        mosquitto_publish_callback_set(mosq, &Publisher::publishCallback);
        mosquitto_log_callback_set(mosq, &Publisher::logCallback);
        mosquitto_will_set(mosq, will.constData(), int(Offline.size()), Offline.constData(), 1, true);
        int rc = MOSQ_ERR_SUCCESS;
        if (!m_settings.username.isEmpty())
            rc = mosquitto_username_pw_set(mosq, user.constData(), m_settings.password.isEmpty() ? nullptr : password.constData());
        if (rc == MOSQ_ERR_SUCCESS && ca.set) {
            rc = mosquitto_tls_set(mosq, ca.get(), nullptr, cert.get(), key.get(), &noKeyPassword);
            if (rc != MOSQ_ERR_SUCCESS) {
                m_libraryError = Publisher::tr("the CA file, client certificate or key cannot be read");
                rc = MOSQ_ERR_TLS;
            }
        }
        if (rc == MOSQ_ERR_SUCCESS)
            rc = mosquitto_connect_async(mosq, host.constData(), m_settings.port, m_settings.keepAliveSeconds);
        int closing = 0;
        while (rc == MOSQ_ERR_SUCCESS) {
            rc = mosquitto_loop(mosq, 1000, 1);
            if (rc != MOSQ_ERR_SUCCESS)
                break;
            std::lock_guard lock(m_mutex);
            // Stopping: a connected client says "offline" and disconnects,
            // which the next turns write out.
            if (m_stopping
                && (!m_online || (m_disconnecting && ++closing > 10) || std::chrono::steady_clock::now() >= m_stopDeadline))
                break;
        }
        const bool wasConnected = m_connackOk;
        bool stopping;
        {
            std::lock_guard lock(m_mutex);
            m_mosq = nullptr;
            m_online = false;
            stopping = m_stopping;
            m_wake.notify_all();
        }
        if (wasConnected) {
            const quint64 generation = m_loopGeneration;
            QMetaObject::invokeMethod(
                this, [this, generation] { onDisconnected(generation); }, Qt::QueuedConnection);
        }
        mosquitto_destroy(mosq);
        if (stopping)
            break;
        const auto [problem, text] = describeFailure(rc, wasConnected);
        report(problem, text);
        if (wasConnected)
            pause = m_settings.reconnectMinMs;
        if (!pauseBeforeRetry(pause))
            break;
        pause = std::min(pause * 2, std::max(m_settings.reconnectMaxMs, m_settings.reconnectMinMs));
    }
}

void Publisher::onConnected(quint64 generation)
{
    if (m_flushQueued)
        flushAcknowledged();
    m_connectedGeneration = generation;
    // Everything the outbox holds goes out again, oldest first.
    m_handed.clear();
    m_lastHandedSeq = 0;
    emit connectedChanged(true);
    feed();
}

void Publisher::onDisconnected(quint64 generation)
{
    if (generation != m_connectedGeneration)
        return;
    m_connectedGeneration = 0;
    m_handed.clear();
    emit connectedChanged(false);
}

void Publisher::onAcknowledged(quint64 generation, int mid)
{
    if (generation != m_connectedGeneration)
        return;
    const auto it = m_handed.find(mid);
    if (it == m_handed.end())
        return; // the presence or a state
    m_ackedSeqs.push_back(it->second.seq);
    m_ackedIds.append(it->second.station + QLatin1Char('/') + QString::number(it->second.number));
    m_handed.erase(it);
    if (!m_flushQueued) {
        // The acknowledgements that arrive together are removed in one
        // commit.
        m_flushQueued = true;
        QTimer::singleShot(0, this, [this] {
            if (m_flushQueued)
                flushAcknowledged();
        });
    }
}

void Publisher::flushAcknowledged()
{
    m_flushQueued = false;
    std::vector<qint64> seqs;
    QStringList ids;
    seqs.swap(m_ackedSeqs);
    ids.swap(m_ackedIds);
    try {
        m_outbox.remove(seqs);
    } catch (const Failure& f) {
        // They stay in the outbox and are sent again after a restart.
        emit logMessage(f.description());
        return;
    }
    emit acknowledged(ids);
    feed();
}

void Publisher::feed()
{
    if (m_connectedGeneration == 0)
        return;
    while (m_handed.size() < size_t(Window)) {
        std::vector<Outbox::Message> rows;
        try {
            rows = m_outbox.next(m_lastHandedSeq, Window - int(m_handed.size()));
        } catch (const Failure& f) {
            emit logMessage(f.description());
            return;
        }
        if (rows.empty())
            return;
        for (Outbox::Message& row : rows) {
            const QByteArray topic = local(row.topic);
            int mid = 0;
            {
                std::lock_guard lock(m_mutex);
                if (!m_mosq || m_generation != m_connectedGeneration)
                    return; // the connection ended; its notice follows
                if (mosquitto_publish(m_mosq, &mid, topic.constData(), int(row.payload.size()), row.payload.constData(), 1, false)
                    != MOSQ_ERR_SUCCESS)
                    return;
            }
            m_lastHandedSeq = row.seq;
            m_handed.emplace(mid, std::move(row));
        }
    }
}

} // namespace tarn::forward
