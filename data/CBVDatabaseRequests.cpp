// The requests of CBVDatabase that read a station's folder on demand: the
// connection test, the history and mask operations and the code group. Each
// runs on a thread of its own (and, but for the folder look, a connection of
// its own) while the main window waits without holding the poll.
#include "data/CBVDatabase.h"
#include "data/StationInbox.h"
#include "platform/Failure.h"
#include "platform/PlatformServices.h"
#include "platform/Prompt.h"
#include "platform/SettingsStore.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <mutex>
#include <thread>

namespace tarn {

namespace {
const QString kDatabaseFile = QStringLiteral("brandvale.mdb");
const QString kNotOpen = QCoreApplication::translate("CBVDatabase", "Operation is not allowed when the object is closed.");
} // namespace

// A test of the profile's database on demand: it opens it on a thread of
// its own, while the main window waits without holding the poll.
int CBVDatabase::checkConnection(const QString& testPath)
{
    const QString folder = testPath;
    const QString pw = password();
    const int timeout = qMin(5, m_connectTimeout);
    using Outcome = std::pair<int, QString>;
    const std::optional<Outcome> outcome = offWindowThread<Outcome>(QCoreApplication::translate("CBVDatabase", "Testing the connection to the database"), [folder, pw, timeout] {
        Outcome o{0, QString()};
        const QString file = findFileNoCase(folder, QStringLiteral("Brandvale.mdb"));
        if (QFileInfo(file).isFile()) {
            try {
                auto store = createStationStore(file);
                store->open(file, pw, timeout);
                store->setCommandTimeout(timeout);
                o.first = store->isOpen() ? 1 : 0;
                store->close();
            } catch (const Failure& f) {
                o.second = f.description();
            }
        }
        return o;
    });
    const int r = outcome ? outcome->first : 0;
    const QString lastError = outcome ? outcome->second : QCoreApplication::translate("CBVDatabase", "The database did not answer.");
    if (r != 1) {
        m_shell.setStatusLabel(QString());
        m_shell.setStatusLabelBold(false);
        m_shell.restoreCursor();
        m_platform.prompt->message(QCoreApplication::translate("CBVDatabase", "There was an Error connecting to the database!\r\n") + lastError, MsgIcon::Exclamation);
    }
    return r;
}

std::optional<QList<bool>> CBVDatabase::stationFilesPresent(const QString& folder, const QStringList& names)
{
    return offWindowThread<QList<bool>>(QCoreApplication::translate("CBVDatabase", "Looking at the station's folder"), [folder, names] {
        QList<bool> present;
        for (const QString& name : names)
            present << QFileInfo(findFileNoCase(folder, name)).isFile();
        return present;
    });
}

QString CBVDatabase::GetEventCodeGroup(const QString& eventCode)
{
    const auto r = onStation<QString>(3, QCoreApplication::translate("CBVDatabase", "Reading the event codes"),
                                      [eventCode](StationStore& store) { return store.eventCodeGroup(eventCode); });
    return r.value_or(QString());
}

// ---- history and mask ----------------------------------------------------------

void CBVDatabase::setHistoryReading(int chunkEvents, std::function<void()> betweenChunks)
{
    m_historyChunkEvents = chunkEvents;
    m_historyBetweenChunks = std::move(betweenChunks);
}

template <class R>
std::optional<R> CBVDatabase::offWindowThread(const QString& what, std::function<R()> job, std::function<void()> finished,
                                              std::shared_ptr<std::atomic<bool>> cancel)
{
    struct State {
        std::mutex mutex;
        bool done = false;
        std::optional<R> value;
    };
    auto state = std::make_shared<State>();
    std::shared_ptr<StationInbox> inbox = m_inbox;
    std::thread([state, inbox, job = std::move(job), finished = std::move(finished)] {
        std::optional<R> value = job();
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->value = std::move(value);
            state->done = true;
        }
        // Wakes the wait; `finished` runs on the window thread, also after a
        // cancelled wait, unless the database object is gone by then.
        inbox->deliver(finished ? finished : [] {});
    }).detach();
    if (cancel) {
        std::erase_if(m_requestCancels, [](const auto& weak) { return weak.expired(); });
        m_requestCancels.push_back(cancel);
    }
    const bool answered = m_shell.waitForStation(what, [state] {
        std::lock_guard<std::mutex> lock(state->mutex);
        return state->done;
    });
    if (!answered) {
        // Cancelled: the request ends at its next step, and its answer is
        // dropped.
        if (cancel)
            cancel->store(true);
        return std::nullopt;
    }
    std::lock_guard<std::mutex> lock(state->mutex);
    return std::move(state->value);
}

template <class R>
std::optional<R> CBVDatabase::onStation(int procedure, const QString& what, std::function<R(StationStore&)> job)
{
    m_requestCancelled = false;
    const auto fail = [&](const Failure& f) -> std::optional<R> {
        if (procedure < 0)
            throw f;
        showDatabaseError(procedure, f.number(), f.description());
        return std::nullopt;
    };
    if (CurrentIndex < 1 || CurrentIndex >= Slots || m_slots[size_t(CurrentIndex)].folder.isEmpty())
        return fail(Failure(3704, kNotOpen));
    const Slot& s = m_slots[size_t(CurrentIndex)];
    const QString key = s.key;
    if (m_historyBusy.contains(key))
        return fail(Failure(err::InvalidProcedureCall,
                            QCoreApplication::translate("CBVDatabase", "The station of %1 has not answered an earlier request yet; try again when it answers.")
                                .arg(ProfileName)));
    // What the request's thread brings back: the answer or its failure, and
    // the code table as the same connection found it.
    struct Answer {
        std::optional<R> value;
        std::optional<Failure> failure;
        QHash<QString, CodeDescription> codes;
        bool codeTable = false;
    };
    const QString folder = s.folder;
    const QString pw = password();
    const int timeout = m_commandTimeout;
    const int connectTimeout = m_connectTimeout;
    m_historyBusy.insert(key);
    // A cancelled wait leaves the station marked until its request ends.
    auto cancelled = std::make_shared<bool>(false);
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    HistoryReading reading{cancel, m_historyChunkEvents, m_historyBetweenChunks};
    std::optional<Answer> answer = offWindowThread<Answer>(
        what,
        [folder, pw, timeout, connectTimeout, reading, job = std::move(job)] {
            Answer a;
            try {
                const QString file = findFileNoCase(folder, kDatabaseFile);
                auto store = createStationStore(file);
                store->open(file, pw, connectTimeout);
                store->setCommandTimeout(timeout);
                store->setHistoryReading(reading);
                a.value = job(*store);
                if (reading.cancel->load())
                    throw LoadCancelled();
                // The rows' codes are described as the station has them now.
                try {
                    a.codeTable = readCodeTable(*store, a.codes);
                } catch (const Failure&) {
                }
                store->close();
            } catch (const Failure& f) {
                a.failure = f;
            } catch (const std::exception& e) {
                a.failure = Failure(err::InvalidProcedureCall, QString::fromLocal8Bit(e.what()));
            }
            return a;
        },
        [this, key, cancelled] {
            if (*cancelled)
                m_historyBusy.remove(key);
        },
        cancel);
    if (!answer) {
        *cancelled = true; // the station is asked again once it has answered
        m_requestCancelled = true;
        return std::nullopt;
    }
    m_historyBusy.remove(key);
    if (answer->failure)
        return fail(*answer->failure);
    if (answer->codeTable && CurrentIndex >= 1 && CurrentIndex < Slots && m_slots[size_t(CurrentIndex)].key == key)
        if (WatchedStation* station = stationAt(CurrentIndex))
            station->learnCodes(answer->codes);
    return std::move(answer->value);
}

std::optional<RecordSet> CBVDatabase::GetEventList()
{
    return onStation<RecordSet>(5, QCoreApplication::translate("CBVDatabase", "Loading the events"), [](StationStore& store) { return store.eventList(QString()); });
}

std::optional<RecordSet> CBVDatabase::GetMaskedEventList()
{
    const QString mask = MaskTableName;
    return onStation<RecordSet>(4, QCoreApplication::translate("CBVDatabase", "Loading the events"), [mask](StationStore& store) { return store.eventList(mask); });
}

namespace {

QDateTime parseReportMoment(const QString& text)
{
    // month/day/year hour:minute:second, plain numbers.
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,2})/(\\d{1,2})/(\\d{4})(?:\\s+(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?)?\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        throw Failure(err::TypeMismatch, QCoreApplication::translate("CBVDatabase", "Syntax error in date in query expression '%1'.").arg(text));
    const QDate d(m.captured(3).toInt(), m.captured(1).toInt(), m.captured(2).toInt());
    const QTime t(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!d.isValid() || !t.isValid())
        throw Failure(err::TypeMismatch, QCoreApplication::translate("CBVDatabase", "Syntax error in date in query expression '%1'.").arg(text));
    return QDateTime(d, t);
}

int toInt16(const QString& text)
{
    return int(textToWhole(text, -32768, 32767));
}

} // namespace

std::optional<RecordSet> CBVDatabase::GetEventReport(const QString& startDate, const QString& endDate,
                                                     const QString& zoneFilter, const QString& eventFilter)
{
    ReportFilter filter;
    try {
        filter.start = parseReportMoment(startDate);
        filter.end = parseReportMoment(endDate);
        // Cards of the selected zones: an odd zone is raised by one, then halved
        // (-1, the summation controller, gives card 0).
        for (const QString& piece : zoneFilter.split(QLatin1Char(','))) {
            int z = toInt16(piece);
            filter.zones << z;
            if (z % 2 != 0)
                z += 1;
            filter.cards << z / 2;
        }
        // The codes: a comma-separated list of quoted two-character codes.
        static const QRegularExpression code(QStringLiteral("^\\s*'([0-9A-Fa-f]{2})'\\s*$"));
        for (const QString& piece : eventFilter.split(QLatin1Char(','))) {
            const auto m = code.match(piece);
            if (!m.hasMatch())
                throw Failure(3075, QCoreApplication::translate("CBVDatabase", "Syntax error in query expression 'EventCode in (%1)'.").arg(eventFilter));
            filter.codes << m.captured(1).toUpper();
        }
    } catch (const Failure& f) {
        showDatabaseError(6, f.number(), f.description());
        return std::nullopt;
    }
    return onStation<RecordSet>(6, QCoreApplication::translate("CBVDatabase", "Loading the report"), [filter](StationStore& store) { return store.eventReport(filter); });
}

std::optional<RecordSet> CBVDatabase::GetEventCodes()
{
    return onStation<RecordSet>(7, QCoreApplication::translate("CBVDatabase", "Reading the event codes"), [](StationStore& store) { return store.eventCodes(); });
}

std::optional<RecordSet> CBVDatabase::GetEventMask()
{
    const QString mask = MaskTableName;
    return onStation<RecordSet>(8, QCoreApplication::translate("CBVDatabase", "Reading the event mask"), [mask](StationStore& store) { return store.eventMask(mask); });
}

void CBVDatabase::SaveEventMask(RecordSet& rs)
{
    const QString mask = MaskTableName;
    // The rows to write, read here; the set is released once written.
    QList<QPair<QString, bool>> rows;
    try {
        const int code = rs.requireColumn(QStringLiteral("eventcodeid"));
        const int included = rs.requireColumn(QStringLiteral("included"));
        for (rs.MoveFirst(); !rs.isEOF(); rs.MoveNext())
            rows.append({rs.text(code), !rs.isNull(included) && rs.boolValue(included)});
    } catch (const Failure& f) {
        showDatabaseError(9, f.number(), f.description());
        return;
    }
    const auto written = onStation<bool>(9, QCoreApplication::translate("CBVDatabase", "Saving the event mask"), [mask, rows](StationStore& store) {
        for (const auto& r : rows)
            store.setMaskIncluded(mask, r.first, r.second);
        return true;
    });
    if (written)
        rs = RecordSet();
}

bool CBVDatabase::GetMaskingEnabled()
{
    const QString mask = MaskTableName;
    return onStation<bool>(10, QCoreApplication::translate("CBVDatabase", "Reading the masking switch"), [mask](StationStore& store) { return store.maskingEnabled(mask); })
        .value_or(false);
}

void CBVDatabase::SetMaskingEnabled(bool maskingEnabled)
{
    const QString mask = MaskTableName;
    const auto done = onStation<bool>(-1, QCoreApplication::translate("CBVDatabase", "Saving the masking switch"), [mask, maskingEnabled](StationStore& store) {
        store.setMaskingEnabled(mask, maskingEnabled);
        return true;
    });
    if (!done)
        throw Failure(err::InvalidProcedureCall, QCoreApplication::translate("CBVDatabase", "The station did not answer; the masking switch was not stored."));
}

QString CBVDatabase::GetEarliestEventDate()
{
    const auto first = onStation<QDateTime>(12, QCoreApplication::translate("CBVDatabase", "Reading the earliest event"), [](StationStore& store) { return store.earliestEventDate(); });
    if (!first)
        return QString();
    // The general date-and-time form: 7/4/2005 9:30:12 AM
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(*first, QStringLiteral("M/d/yyyy h:mm:ss AP"));
}

} // namespace tarn
