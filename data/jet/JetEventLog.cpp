#include "data/jet/JetEventLog.h"

#include "data/jet/JetErrors.h"

#include <algorithm>

namespace tarn::jet {

JetEventLog::JetEventLog(QString table, QString idColumn) : m_tableName(std::move(table)), m_idColumn(std::move(idColumn)) {}

JetEventLog::~JetEventLog() = default;

void JetEventLog::reset()
{
    m_table.reset();
    m_pages.clear();
    m_max.reset();
    m_storedRows.reset();
    m_unreadable.clear();
    m_failure.reset();
    m_ready = false;
    m_readEverythingNext = false;
}

QString JetEventLog::tableName() const
{
    return m_table ? m_table->name() : m_tableName;
}

bool JetEventLog::refresh(JetFile& file)
{
    m_failure.reset();
    if (!m_table) {
        std::unique_ptr<JetTable> table;
        try {
            table = std::make_unique<JetTable>(file, m_tableName); // reads the maps as they are now
        } catch (const UnreadablePage& unreadable) {
            m_failure = unreadable;
            return false;
        }
        m_idOrdinal = table->columnIndex(m_idColumn);
        if (m_idOrdinal < 0)
            throw Failure(kNoColumn, QStringLiteral("No value given for one or more required parameters."));
        m_table = std::move(table);
        m_pages.clear();
        m_readEverythingNext = true;
    } else if (!m_table->reloadMaps()) {
        m_failure = m_table->reloadFailure();
        return false;
    }
    const bool everything = m_readEverythingNext || (m_storedRows && m_table->storedRowCount() < *m_storedRows);
    readAll(everything);
    m_readEverythingNext = false;
    return true;
}

void JetEventLog::readAll(bool everything)
{
    const PageList& data = m_table->dataPages();
    const QSet<quint32> free(m_table->freeSpacePages().cbegin(), m_table->freeSpacePages().cend());
    std::optional<quint32> maxPage;
    for (const auto& [page, info] : m_pages)
        if (info.rows && m_max && info.maxId == *m_max)
            maxPage = page;
    const quint32 lastPage = data.empty() ? 0 : data.back();

    // Decode what may have changed; everything else keeps its summary.
    std::vector<std::pair<quint32, PageInfo>> updates;
    std::vector<quint32> unreadable;
    bool samePages = !everything && data.size() == m_pages.size();
    for (quint32 page : data) {
        const auto known = m_pages.find(page);
        if (known == m_pages.end())
            samePages = false;
        const bool read = everything || known == m_pages.end() || known->second.hadFreeSpace || known->second.unreadable
            || free.contains(page) || page == lastPage || (maxPage && page == *maxPage);
        if (!read)
            continue;
        PageInfo info;
        info.hadFreeSpace = free.contains(page);
        const bool ok = m_table->readPage(page, {m_idOrdinal}, [&](const Row& r) {
            if (r[0].isNull())
                return;
            const qint64 id = r[0].toInt();
            info.minId = info.rows ? std::min(info.minId, id) : id;
            info.maxId = info.rows ? std::max(info.maxId, id) : id;
            ++info.rows;
        });
        ++m_pagesDecoded;
        if (!ok) {
            // Half-written or damaged: what it held when it last read stands.
            info = known == m_pages.end() ? PageInfo{} : known->second;
            info.unreadable = true;
            unreadable.push_back(page);
        }
        updates.emplace_back(page, info);
    }

    std::optional<qint64> max;
    auto consider = [&](const PageInfo& info) {
        if (info.rows && (!max || info.maxId > *max))
            max = info.maxId;
    };
    std::map<quint32, PageInfo> next;
    if (samePages) {
        // The usual tick: the same pages, a few of them read again.
        QSet<quint32> updated;
        for (const auto& [page, info] : updates) {
            updated.insert(page);
            consider(info);
        }
        for (const auto& [page, info] : m_pages)
            if (!updated.contains(page))
                consider(info);
    } else {
        for (quint32 page : data) {
            const auto known = m_pages.find(page);
            if (known != m_pages.end())
                next.emplace(page, known->second);
        }
        for (const auto& [page, info] : updates)
            next[page] = info;
        for (const auto& [page, info] : next)
            consider(info);
    }
    if (!everything && m_ready && m_max && (!max || *max < *m_max)) {
        // Numbers never go down while the station appends: either rows were
        // removed or the database was replaced. Only a full reading decides.
        readAll(true);
        return;
    }
    if (everything)
        ++m_fullReadings;
    if (samePages) {
        for (const auto& [page, info] : updates)
            m_pages[page] = info;
    } else {
        m_pages = std::move(next);
    }
    m_max = max;
    m_storedRows = m_table->storedRowCount();
    m_unreadable = std::move(unreadable);
    m_ready = true;
}

bool JetEventLog::rowsInRange(JetFile& file, qint64 above, std::optional<qint64> upTo, const QStringList& columns, std::vector<Row>& out,
                              std::vector<quint32>* unreadable)
{
    if (!m_table && !refresh(file))
        return false;
    std::vector<int> ordinals{m_idOrdinal};
    for (const QString& c : columns) {
        const int i = m_table->columnIndex(c);
        if (i < 0)
            throw Failure(kNoColumn, QStringLiteral("No value given for one or more required parameters."));
        ordinals.push_back(i);
    }
    std::vector<Row> rows;
    for (const auto& [page, info] : m_pages) {
        if (!info.rows || info.maxId <= above || (upTo && info.minId > *upTo))
            continue;
        // A page hands out its rows only when it decodes whole.
        const bool ok = m_table->readPage(page, ordinals, [&](const Row& r) {
            if (r[0].isNull())
                return;
            const qint64 id = r[0].toInt();
            if (id > above && (!upTo || id <= *upTo))
                rows.emplace_back(r.begin() + 1, r.end());
        });
        if (!ok && unreadable)
            unreadable->push_back(page);
    }
    out = std::move(rows);
    return true;
}

} // namespace tarn::jet
