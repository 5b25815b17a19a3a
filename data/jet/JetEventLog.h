#pragma once
// What the poll needs of a Jet event table that the station keeps
// appending to: the highest event number and the rows above a number,
// without reading the whole table at every tick.
//
// A summary is kept per data page (its lowest and highest number and
// whether it had free space). At each refresh the table definition and its
// two page maps are read again (the station changes them as it writes),
// and a data page is decoded again only when it is new to the
// usage map, is listed in the free space map (rows are added to such
// pages), was listed there at its last reading, or is the page holding the
// highest number or the last page of the table. Pages that left the map are
// forgotten. A drop of the stored row count, or a maximum that would go
// down, makes the next refresh read every page again.
//
// A data page that cannot be read (caught half-written, or damaged) does
// not hold the others up: the refresh lists it in unreadablePages(), keeps
// the summary of its last reading (so the maximum does not drop because of
// it; a page never read yet counts for nothing), and reads it again at
// every refresh until it reads. The rows of every other page, new ones
// included, are seen as usual. When the definition or a page map cannot be
// read, the refresh changes nothing and failure() names the page. Waiting
// and trying again is the caller's: nothing here sleeps.
#include "data/jet/JetFile.h"

#include <QSet>
#include <map>
#include <memory>
#include <optional>

namespace tarn::jet {

class JetEventLog {
public:
    explicit JetEventLog(QString table = QStringLiteral("BVEvent"), QString idColumn = QStringLiteral("BVEventID"));
    ~JetEventLog();

    // Brings the summaries up to date with `file`; false when the table's
    // definition or a page map cannot be read now (nothing changed;
    // failure() says which page). Throws a Failure when the table cannot be
    // found or lacks the number column.
    bool refresh(JetFile& file);
    // Forgets everything (the file was replaced or reopened).
    void reset();
    std::optional<qint64> maxId() const { return m_max; }
    // The data pages the last refresh could not read, ascending.
    const std::vector<quint32>& unreadablePages() const { return m_unreadable; }
    // Why the last refresh gave false.
    const UnreadablePage& failure() const { return *m_failure; }
    // The table's name as the catalog spells it (once it has been read).
    QString tableName() const;

    // The rows with above < id <= upTo (columns as asked, in page order),
    // read from the pages known to hold such numbers. A page among them
    // that cannot be read now is left out and appended to `unreadable`.
    // False (nothing read) only when the table's definition cannot be read.
    bool rowsInRange(JetFile& file, qint64 above, std::optional<qint64> upTo, const QStringList& columns, std::vector<Row>& out,
                     std::vector<quint32>* unreadable = nullptr);

    // Instrumentation: data pages decoded by refreshes, and full readings.
    quint64 pagesDecoded() const { return m_pagesDecoded; }
    quint64 fullReadings() const { return m_fullReadings; }
    size_t pagesKnown() const { return m_pages.size(); }

private:
    struct PageInfo {
        int rows = 0;
        qint64 minId = 0;
        qint64 maxId = 0;
        bool hadFreeSpace = false;
        bool unreadable = false; // at the last refresh; the numbers are from the reading before
    };
    void readAll(bool everything);

    QString m_tableName;
    QString m_idColumn;
    std::unique_ptr<JetTable> m_table;
    int m_idOrdinal = -1;
    std::map<quint32, PageInfo> m_pages;
    std::optional<qint64> m_max;
    std::optional<quint32> m_storedRows;
    std::vector<quint32> m_unreadable;
    std::optional<UnreadablePage> m_failure;
    bool m_ready = false;
    bool m_readEverythingNext = false;
    quint64 m_pagesDecoded = 0;
    quint64 m_fullReadings = 0;
};

} // namespace tarn::jet
