#include "data/WatchedStation.h"
#include "data/StationInbox.h"
#include "platform/Clock.h"
#include "platform/Failure.h"
#include "platform/NetworkProbe.h"

#include <QThread>

#include <atomic>

namespace tarn {

WatchedStation::WatchedStation(NetworkProbe& network, const Clock& clock, std::shared_ptr<StationInbox> inbox, QString key,
                               StationSetup setup, Sink sink)
    : m_network(network), m_clock(clock), m_inbox(std::move(inbox)), m_key(std::move(key)), m_folder(setup.folder),
      m_sink(std::move(sink)), m_echoContext(std::make_unique<QObject>())
{
    m_sharePath = m_folder;
    if (setup.knownLastSeen)
        m_lastSeen = m_handedUpTo = *setup.knownLastSeen;
    m_worker = std::make_unique<StationWorker>(network, std::move(setup));
}

// An idle worker closes its connection at once; one stuck on a share is
// left to end by itself.
WatchedStation::~WatchedStation() = default;

void WatchedStation::post(std::function<StationReport(StationWatch&)> job)
{
    if (m_outstanding == 0)
        m_askedAt = m_clock.nowUtc();
    ++m_outstanding;
    std::weak_ptr<WatchedStation> self = weak_from_this();
    std::shared_ptr<StationInbox> inbox = m_inbox;
    m_worker->post([self, inbox, job = std::move(job)](StationWatch& w) {
        auto report = std::make_shared<StationReport>(job(w));
        inbox->deliver([self, report] {
            if (const auto station = self.lock())
                station->received(*report);
        });
    });
    if (m_asked)
        m_asked();
}

void WatchedStation::setUp(bool inUse, const QString& password)
{
    const QDateTime now = m_clock.nowUtc();
    post([inUse, now, password](StationWatch& w) { return w.setUp(inUse, now, password); });
}

void WatchedStation::postStep(std::optional<int> echoStatus, const PollRequest& poll, bool inUse)
{
    StepRequest request;
    request.echoStatus = echoStatus;
    request.inUse = inUse;
    request.now = m_clock.nowUtc();
    request.busyAfterMs = poll.busyAfterMs;
    request.password = poll.password;
    request.rewindTo = poll.rewindTo;
    post([request](StationWatch& w) { return w.step(request); });
}

void WatchedStation::poll(const PollRequest& request)
{
    if (busy())
        return;
    if (!request.networkAlive || m_servedHere) {
        // Without a network nothing is asked of the station. A folder on a
        // disk of this computer has nobody to echo: its worker is asked at once.
        postStep(request.networkAlive ? std::optional<int>(echo::Success) : std::nullopt, request, request.inUse);
        return;
    }
    m_echoOut = true;
    try {
        m_network.startEcho(m_hostAddress, request.echoTimeoutMs, QByteArrayLiteral("Hello"), m_echoContext.get(),
                            [this, request](int status) {
                                if (!m_echoOut)
                                    return;
                                m_echoOut = false;
                                // An answer that comes back after the profile left the list
                                // (or left use, or the network went down) changes nothing.
                                const auto inUse = request.stillWanted ? request.stillWanted() : std::optional<bool>(false);
                                if (inUse)
                                    postStep(status, request, *inUse);
                            });
    } catch (...) {
        m_echoOut = false;
        throw;
    }
}

void WatchedStation::inspect(const std::function<void(StationStore*)>& look)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    m_worker->post([look, done](StationWatch& w) {
        look(w.store());
        done->store(true);
    });
    while (!done->load())
        QThread::usleep(200);
}

bool WatchedStation::becameStuck(const QDateTime& now, int afterMs)
{
    if (m_outstanding == 0 || m_notAnswering || m_askedAt.msecsTo(now) < afterMs)
        return false;
    m_notAnswering = true;
    m_workingSince = QDateTime();
    return true;
}

bool WatchedStation::claimOutageNotice()
{
    if (m_outageSaid)
        return false;
    m_outageSaid = true;
    return true;
}

void WatchedStation::received(StationReport& report)
{
    m_outstanding = std::max(m_outstanding - 1, 0);
    const QDateTime now = m_clock.nowUtc();
    if (m_outstanding > 0)
        m_askedAt = now;
    m_notAnswering = false; // the health the report gives is shown from now on
    // The outage of a worker that did not answer ends once it has worked for
    // a while in a row.
    if (!report.clean) {
        m_workingSince = QDateTime();
    } else if (m_outageSaid) {
        if (!m_workingSince.isValid())
            m_workingSince = now;
        if (m_workingSince.msecsTo(now) >= StationWatch::OutageEndsAfterMs)
            m_outageSaid = false;
    }
    // One box per outage, whichever way the station failed: a fault the
    // worker says after its station stopped answering (or the other way
    // round) belongs to the same outage.
    if (!report.messages.isEmpty()) {
        if (m_outageSaid)
            report.messages.clear();
        m_outageSaid = true;
    }
    if (!m_retired) {
        setAsideReplayed(report);
        takeFindings(report);
    }
    if (m_sink)
        m_sink(*this, report);
}

// Rows that a rewind read again (at or below what was handed on) move to
// `replayed`, so that a forwarder takes them and nothing else sees them twice.
// A database whose numbers went down starts afresh; a setup's news of it is
// carried to the step that follows (a setup is not handed to forwarders).
void WatchedStation::setAsideReplayed(StationReport& report)
{
    if (report.renumbered) {
        // Neither a setup nor the step that finds it reads new rows.
        m_handedUpTo = report.lastSeen;
        if (report.setup) {
            m_renumberedPending = true;
            report.renumbered = false;
        }
    } else if (!report.setup && m_renumberedPending) {
        report.renumbered = true;
        m_renumberedPending = false;
    }
    if (report.setup && m_handedUpTo < 0)
        m_handedUpTo = report.lastSeen;
    RecordSet& rows = report.rows;
    const int n = rows.RecordCount();
    if (n == 0)
        return;
    const int id = rows.requireColumn(QStringLiteral("BVEventID"));
    int replayed = 0;
    while (replayed < n && !rows.isNullAt(replayed, id) && rows.intAt(replayed, id) <= m_handedUpTo)
        ++replayed;
    if (replayed > 0) {
        report.replayed = rows.newest(0);
        report.replayed.appendRows(rows, 0, replayed);
        rows.keepLast(n - replayed);
    }
    if (rows.RecordCount() > 0 && !rows.isNullAt(rows.RecordCount() - 1, id))
        m_handedUpTo = std::max(m_handedUpTo, rows.intAt(rows.RecordCount() - 1, id));
}

void WatchedStation::takeFindings(StationReport& report)
{
    m_hostAddress = report.hostAddress;
    m_servedHere = report.servedHere;
    m_sharePath = report.sharePath.isEmpty() ? m_folder : report.sharePath;
    m_open = report.open;
    if (report.installation) {
        m_installation = std::move(report.installation);
        report.installation.reset();
        report.installationChanged = true;
    }
    if (report.codeTable) {
        m_descriptions = report.descriptions;
        m_codeTable = true;
    } else {
        for (auto it = report.descriptions.cbegin(); it != report.descriptions.cend(); ++it)
            m_descriptions.insert(it.key(), it.value());
    }
    if (report.recent) {
        report.firstRead = m_recent.columnCount() == 0;
        m_recent = std::move(*report.recent);
        report.recent.reset();
    }
    if (report.rows.RecordCount() > 0) {
        if (m_recent.columnCount() == 0) {
            m_recent = report.rows;
        } else {
            try {
                m_recent.appendRows(report.rows);
            } catch (const Failure&) {
                m_recent = report.rows;
            }
        }
        // Trimmed now and then, not at every step: readers take the newest.
        if (m_recent.RecordCount() > 2 * RecentEventsKept)
            m_recent.keepLast(RecentEventsKept);
    }
    m_reportedHealth = report.health;
    m_lastSeen = report.lastSeen;
}

void WatchedStation::forgetFindings(qint64 lastSeen)
{
    m_hostAddress.clear();
    m_sharePath = m_folder;
    m_open = false;
    m_lastSeen = m_handedUpTo = lastSeen;
    m_renumberedPending = false;
    m_recent = RecordSet();
    m_descriptions.clear();
    m_codeTable = false;
    m_installation.reset();
    m_reportedHealth = Health::Working;
}

void WatchedStation::learnCodes(const QHash<QString, CodeDescription>& codes)
{
    for (auto it = codes.cbegin(); it != codes.cend(); ++it)
        m_descriptions.insert(it.key(), it.value());
    m_codeTable = true;
}

} // namespace tarn
