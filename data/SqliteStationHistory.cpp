// History loads of the SQLite station driver: the event list and the event
// report, read range after range in short read transactions.
#include "data/SqliteStatement.h"
#include "platform/Failure.h"

#include <QElapsedTimer>
#include <QStringList>
#include <algorithm>
#include <limits>
#include <tuple>

namespace tarn {

// ---- history loads in short read transactions ----------------------------------------
//
// A station's database is in rollback-journal mode: while this program holds
// a read transaction, the station's commit waits. A history load therefore
// takes the maximum event number first and then reads range after range, each
// in a transaction of its own lasting a few milliseconds; between two of them
// the station commits (its pending lock keeps the next range waiting until it
// has). The rows are appended to one set as they come.

namespace {
// What one read transaction of a load aims at, and where a range of events
// is cut short, in milliseconds.
constexpr double LoadTargetMs = 5.0;
constexpr qint64 LoadStopAfterMs = 12;
// The wait of one try for the station's lock during a load; the load tries
// again until it gets it, is cancelled or (without a cancel flag) has waited
// for the command time-out.
constexpr int LoadLockSliceMs = 20;
constexpr qint64 FirstSpan = 2048;
constexpr qint64 MinSpan = 64;
constexpr qint64 MaxSpan = qint64(1) << 24;

int cancelCheck(void* flag)
{
    return static_cast<const std::atomic<bool>*>(flag)->load(std::memory_order_relaxed) ? 1 : 0;
}

// The next span of a load: the events one read transaction covers in about
// LoadTargetMs, judged from the last one, changing at most fourfold.
qint64 nextSpan(qint64 span, qint64 covered, qint64 elapsedNs)
{
    const double ms = std::max(double(elapsedNs) / 1e6, 0.05);
    const double wanted = double(std::max<qint64>(covered, 1)) * LoadTargetMs / ms;
    return std::clamp<qint64>(qint64(std::min(wanted, double(MaxSpan))), std::max(MinSpan, span / 4), std::min(MaxSpan, span * 4));
}
} // namespace

// A history load under way: the cancel flag is looked at while statements
// run, and a lock is waited for in short tries.
class SqliteStationStore::LoadScope {
public:
    explicit LoadScope(SqliteStationStore& store) : m_store(store)
    {
        sqlite3* db = m_store.db();
        m_store.m_loadTransactions = 0;
        m_store.m_loadLockWaits = 0;
        if (m_store.m_reading.cancel)
            sqlite3_progress_handler(db, 2000, cancelCheck, const_cast<std::atomic<bool>*>(m_store.m_reading.cancel.get()));
        m_store.m_busyWaitMs = std::min(LoadLockSliceMs, m_store.m_busyTimeoutMs);
    }
    ~LoadScope()
    {
        m_store.m_busyWaitMs = m_store.m_busyTimeoutMs;
        if (sqlite3* db = m_store.m_db)
            sqlite3_progress_handler(db, 0, nullptr, nullptr);
    }
    LoadScope(const LoadScope&) = delete;
    LoadScope& operator=(const LoadScope&) = delete;

private:
    SqliteStationStore& m_store;
};

void SqliteStationStore::loadStep(const std::function<void()>& read)
{
    const auto cancelled = [this] { return m_reading.cancel && m_reading.cancel->load(); };
    QElapsedTimer waiting;
    for (;;) {
        if (cancelled())
            throw LoadCancelled();
        try {
            read();
            ++m_loadTransactions;
            return;
        } catch (const StationBusy&) {
            if (cancelled())
                throw LoadCancelled();
            ++m_loadLockWaits;
            // Without a way to cancel, the lock is waited for as long as a
            // single statement would wait for it.
            if (!m_reading.cancel) {
                if (!waiting.isValid())
                    waiting.start();
                else if (waiting.elapsed() >= m_busyTimeoutMs)
                    throw;
            }
        } catch (const Failure&) {
            if (cancelled())
                throw LoadCancelled(); // interrupted by the cancel flag
            throw;
        }
    }
}

std::pair<std::optional<qint64>, std::optional<qint64>> SqliteStationStore::idBounds()
{
    Statement st(*this, QStringLiteral("select (select Min(BVEventID) from BVEvent), (select Max(BVEventID) from BVEvent)"));
    if (!st.step() || sqlite3_column_type(st.get(), 0) == SQLITE_NULL || sqlite3_column_type(st.get(), 1) == SQLITE_NULL)
        return {std::nullopt, std::nullopt};
    return {sqlite3_column_int64(st.get(), 0), sqlite3_column_int64(st.get(), 1)};
}

RecordSet SqliteStationStore::eventList(const QString& maskTable)
{
    QString sql = QStringLiteral(
        "select bve.BVEventID, bve.RackID, bve.CardID, bve.EventCode, bve.ZoneNumber, bve.EventDate, "
        "bve.HundredthSecond, bve.SparkCount, ec.EventCodeGroupID from BVEvent bve "
        " inner join EventCodes ec on bve.EventCode = ec.EventCodeID collate nocase "
        " where bve.BVEventID > ?1 and bve.BVEventID <= ?2");
    if (!maskTable.isEmpty())
        sql += QStringLiteral(" and EventCode collate nocase in (select EventCodeId from %1 where included <> 0)").arg(quotedName(maskTable));
    sql += QStringLiteral(" order by bve.BVEventID asc");

    LoadScope scope(*this);
    RecordSet rs(eventColumns(true));
    std::optional<qint64> low, top;
    loadStep([&] { std::tie(low, top) = idBounds(); });
    if (!top || *low > *top) {
        rs.MoveFirst();
        return rs;
    }
    const bool fixed = m_reading.chunkEvents > 0;
    qint64 span = fixed ? m_reading.chunkEvents : FirstSpan;
    // Events numbered up to `cursor` have been read. (The lowest number a
    // row can have is read on its own: nothing lies below it.)
    qint64 cursor = *low;
    if (*low > std::numeric_limits<qint64>::min()) {
        cursor = *low - 1;
    } else {
        QString lowest = sql;
        lowest.replace(QStringLiteral("bve.BVEventID > ?1"), QStringLiteral("bve.BVEventID >= ?1"));
        loadStep([&] {
            if (rs.RecordCount() > 0)
                return;
            Statement st(*this, lowest, false);
            st.bind(1, *low);
            st.bind(2, *low);
            appendRows(st, rs);
        });
    }
    bool first = true;
    while (cursor < *top) {
        if (!first && m_reading.betweenChunks)
            m_reading.betweenChunks();
        first = false;
        const qint64 from = cursor;
        // (Event numbers may lie anywhere in 64 bits: no overflow here.)
        qint64 hi = 0;
        if (__builtin_add_overflow(cursor, span, &hi) || hi > *top)
            hi = *top;
        const int before = rs.RecordCount();
        bool early = false;
        QElapsedTimer clock;
        clock.start();
        loadStep([&] {
            // Rows appended by a try that then met the lock stay; the next
            // try goes on after them.
            struct Advance {
                RecordSet& rs;
                int before;
                qint64& cursor;
                ~Advance()
                {
                    if (rs.RecordCount() > before)
                        cursor = rs.intAt(rs.RecordCount() - 1, 0);
                }
            } advance{rs, rs.RecordCount(), cursor};
            Statement st(*this, sql);
            st.bind(1, cursor);
            st.bind(2, hi);
            early = appendRows(st, rs, fixed ? 0 : LoadStopAfterMs);
        });
        if (!early)
            cursor = hi;
        if (rs.RecordCount() == before && cursor < *top) {
            // Nothing in the range: the next range starts at the next event
            // (numbers may leave wide gaps).
            loadStep([&] {
                Statement next(*this, QStringLiteral("select Min(BVEventID) from BVEvent where BVEventID > ?1 and BVEventID <= ?2"));
                next.bind(1, cursor);
                next.bind(2, *top);
                if (next.step() && sqlite3_column_type(next.get(), 0) != SQLITE_NULL)
                    cursor = sqlite3_column_int64(next.get(), 0) - 1;
                else
                    cursor = *top;
            });
        }
        if (!fixed) {
            qint64 covered = 0;
            if (__builtin_sub_overflow(cursor, from, &covered))
                covered = std::numeric_limits<qint64>::max();
            span = nextSpan(span, std::max<qint64>(covered, 1), clock.nsecsElapsed());
        }
    }
    rs.MoveFirst();
    return rs;
}

RecordSet SqliteStationStore::eventReport(const ReportFilter& f)
{
    auto placeholders = [](qsizetype count, int first) {
        QStringList p;
        for (qsizetype i = 0; i < count; ++i)
            p << QStringLiteral("?%1").arg(first + int(i));
        return p.isEmpty() ? QStringLiteral("null") : p.join(QLatin1Char(','));
    };
    // ?1 and ?2: the moments the range lies between; ?3: the highest event
    // number read.
    const int cardBase = 4;
    const int zoneBase = cardBase + int(f.cards.size());
    const int codeBase = zoneBase + int(f.zones.size());
    const QString columns = QStringLiteral("select BVEventID, RackID, CardID, EventCode, ZoneNumber, EventDate, HundredthSecond, SparkCount from BVEvent ");
    const QString filter = QStringLiteral(" and BVEventID <= ?3 and ((CardID in (%1) and ZoneNumber is null) or ZoneNumber in (%2))"
                                          " and EventCode collate nocase in (%3) order by EventDate, HundredthSecond, BVEventID")
                               .arg(placeholders(f.cards.size(), cardBase), placeholders(f.zones.size(), zoneBase), placeholders(f.codes.size(), codeBase));
    auto bindFilter = [&](Statement& st, const QString& from, const QString& to, qint64 top) {
        st.bind(1, from);
        st.bind(2, to);
        st.bind(3, top);
        for (qsizetype i = 0; i < f.cards.size(); ++i)
            st.bind(cardBase + int(i), qint64(f.cards[i]));
        for (qsizetype i = 0; i < f.zones.size(); ++i)
            st.bind(zoneBase + int(i), qint64(f.zones[i]));
        for (qsizetype i = 0; i < f.codes.size(); ++i)
            st.bind(codeBase + int(i), f.codes[i]);
    };

    LoadScope scope(*this);
    RecordSet rs(eventColumns(false));
    std::optional<qint64> top;
    bool byIndex = false;
    loadStep([&] {
        top = idBounds().second;
        // Ranges of moments are found on the index of EventDate; a database
        // without one is read in one go.
        Statement idx(*this, QStringLiteral("select 1 from pragma_index_list('BVEvent') il join pragma_index_info(il.name) ii "
                                            "where ii.seqno = 0 and ii.name = 'EventDate' collate nocase"));
        byIndex = idx.step();
    });
    if (!top) {
        rs.MoveFirst();
        return rs;
    }
    const QString start = sqliteDateText(f.start);
    const QString end = sqliteDateText(f.end);
    if (!byIndex) {
        loadStep([&] {
            if (rs.RecordCount() > 0)
                throw Failure(SQLITE_BUSY, QStringLiteral("database is locked"));
            Statement st(*this, columns + QStringLiteral(" where EventDate >= ?1 and EventDate <= ?2") + filter);
            bindFilter(st, start, end, *top);
            appendRows(st, rs);
        });
        rs.MoveFirst();
        return rs;
    }
    // Range after range of moments, each ending with every event of its last
    // moment, so that the ranges put together keep the order.
    const bool fixed = m_reading.chunkEvents > 0;
    qint64 span = fixed ? m_reading.chunkEvents : FirstSpan;
    std::optional<QString> done; // moments up to this one have been read
    bool last = false;
    while (!last) {
        if (done && m_reading.betweenChunks)
            m_reading.betweenChunks();
        QElapsedTimer clock;
        clock.start();
        const QString above = done.value_or(start);
        const QString op = done ? QStringLiteral(">") : QStringLiteral(">=");
        QString upTo = end;
        loadStep([&] {
            Statement b(*this, QStringLiteral("select EventDate from BVEvent where EventDate %1 ?1 and EventDate <= ?2 "
                                              "order by EventDate limit 1 offset ?3")
                                   .arg(op));
            b.bind(1, above);
            b.bind(2, end);
            b.bind(3, span);
            last = !b.step() || sqlite3_column_type(b.get(), 0) == SQLITE_NULL;
            if (!last)
                upTo = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(b.get(), 0)),
                                         sqlite3_column_bytes(b.get(), 0));
        });
        const int before = rs.RecordCount();
        loadStep([&] {
            // A lock is met when a read begins, before any row of it.
            if (rs.RecordCount() != before)
                throw Failure(SQLITE_BUSY, QStringLiteral("database is locked"));
            Statement st(*this, columns + QStringLiteral(" where EventDate %1 ?1 and EventDate <= ?2").arg(op) + filter);
            bindFilter(st, above, upTo, *top);
            appendRows(st, rs);
        });
        done = upTo;
        if (upTo >= end)
            last = true;
        if (!fixed)
            span = nextSpan(span, span, clock.nsecsElapsed());
    }
    rs.MoveFirst();
    return rs;
}

} // namespace tarn
