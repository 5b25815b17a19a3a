/*
 * Turns a station database in SQLite into a Jet 4 file, building its pages in memory. Source and
 * readTable load the tables and give each column a Jet type, encodeRow packs rows into bytes, and
 * Writer lays them out on pages. A page's number is its index in Writer, and pages refer to each
 * other by number, which fixes the order: definition pages are reserved first, then rows are
 * written, then the page maps, and the definitions are filled in last because they point to the
 * maps. Failures are thrown as std::runtime_error.
 */
#include "tests/JetStationFile.h"

#include "data/jet/JetFile.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTimeZone>
#include <QVariant>
#include <cstring>
#include <stdexcept>
#include <sqlite3.h>
#include <vector>

namespace tarn::testing {

namespace {

constexpr int PageSize = 4096;
// writeJetStation reserves two pages before the catalog's, so that the catalog lands on this
// number. The two must change together.
constexpr int CatalogPage = 2;

// Column types of a definition.
constexpr int Bool = 0x01;
constexpr int Int = 0x03;
constexpr int LongInt = 0x04;
constexpr int DateTime = 0x08;
constexpr int Text = 0x0a;
constexpr int Ole = 0x0b;

// Only one of varIndex and fixedOffset has a meaning for a column, depending on fixed(); the other
// stays 0. varIndex counts the variable columns alone.
struct Column {
    QString name;
    int type = LongInt;
    int number = 0;
    int varIndex = 0;
    int fixedOffset = 0;
    bool fixed() const { return type != Text && type != Ole; }
    int size() const
    {
        switch (type) {
        // A Bool takes no room among the fixed values, because encodeRow puts it into the null
        // mask.
        case Bool: return 0;
        case Int: return 2;
        case LongInt: return 4;
        case DateTime: return 8;
        case Ole: return 0;
        default: return 510; // 255 characters of two bytes
        }
    }
};

// Filled in stages: reading gives name, columns and rows, writeJetStation the definition page,
// writeRowsOf the data pages, writeMaps the two map pointers.
struct Table {
    QString name;
    std::vector<Column> columns;
    std::vector<std::vector<QVariant>> rows;
    quint32 definitionPage = 0;
    std::vector<quint32> dataPages;
    quint32 usageMap = 0; // row pointer: page << 8 | row
    quint32 freeMap = 0;
    int id = 0;
    quint32 flags = 0;
};

using Bytes = std::vector<unsigned char>;

// Low byte first, so 0x1234 becomes 34 12. Nothing checks the range: the buffer must already reach
// to at + 1.
void put16(Bytes& b, size_t at, quint32 v)
{
    b[at] = static_cast<unsigned char>(v & 0xff);
    b[at + 1] = static_cast<unsigned char>((v >> 8) & 0xff);
}
void put32(Bytes& b, size_t at, quint32 v)
{
    put16(b, at, v & 0xffff);
    put16(b, at + 2, v >> 16);
}
void append16(Bytes& b, quint32 v)
{
    b.resize(b.size() + 2);
    put16(b, b.size() - 2, v);
}
void append32(Bytes& b, quint32 v)
{
    b.resize(b.size() + 4);
    put32(b, b.size() - 4, v);
}
void appendUcs2(Bytes& b, const QString& text)
{
    // Writes UTF-16 units, so a character outside the basic plane takes four bytes.
    for (QChar c : text)
        append16(b, c.unicode());
}

// ---- reading the station database ---------------------------------------------------

class Source {
public:
    explicit Source(const QString& file)
    {
        // Opened read-only, so a missing file is an error here and is not created.
        if (sqlite3_open_v2(file.toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open the station database " + file.toStdString());
    }
    ~Source() { sqlite3_close(m_db); }

    std::vector<std::vector<QVariant>> query(const QString& sql)
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string(sqlite3_errmsg(m_db)) + " in " + sql.toStdString());
        std::vector<std::vector<QVariant>> rows;
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::vector<QVariant> row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                switch (sqlite3_column_type(st, c)) {
                // An empty QVariant keeps null apart from 0 and from an empty text. encodeRow
                // relies on that for the null mask.
                case SQLITE_NULL: row.emplace_back(); break;
                case SQLITE_INTEGER: row.emplace_back(qint64(sqlite3_column_int64(st, c))); break;
                case SQLITE_FLOAT: row.emplace_back(sqlite3_column_double(st, c)); break;
                default:
                    row.emplace_back(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c))));
                }
            }
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(st);
        return rows;
    }

private:
    sqlite3* m_db = nullptr;
};

bool isComputerMask(const QString& name)
{
    // Exactly twelve hex digits must follow: EventMask00FF12AB34CD matches, plain EventMask does
    // not.
    static const QRegularExpression re(QStringLiteral("^EventMask[0-9A-Fa-f]{12}$"));
    return re.match(name).hasMatch();
}

Table readTable(Source& source, const QString& name)
{
    Table t;
    t.name = name;
    QStringList select;
    // Each row describes a column, with its name at index 1 and its declared type at index 2. The
    // table name goes into the SQL unquoted, so it must be a plain identifier.
    for (const auto& info : source.query(QStringLiteral("pragma table_info(%1)").arg(name))) {
        const QString column = info[1].toString();
        // A skipped column is missing from both t.columns and select. The two must stay in step,
        // since encodeRow pairs values and columns by index.
        if (isComputerMask(column))
            continue;
        Column c;
        c.name = column;
        const QString declared = info[2].toString().toUpper();
        // Names are tested before the declared type, so a RackID declared INTEGER becomes a
        // two-byte Int, not a LongInt. Whatever matches nothing is stored as text.
        if (column.compare(QLatin1String("EventDate"), Qt::CaseInsensitive) == 0)
            c.type = DateTime;
        else if (column.compare(QLatin1String("included"), Qt::CaseInsensitive) == 0)
            c.type = Bool;
        else if (column.compare(QLatin1String("RackID"), Qt::CaseInsensitive) == 0
                 || column.compare(QLatin1String("CardID"), Qt::CaseInsensitive) == 0
                 || column.compare(QLatin1String("ZoneNumber"), Qt::CaseInsensitive) == 0
                 || column.compare(QLatin1String("HundredthSecond"), Qt::CaseInsensitive) == 0)
            c.type = Int;
        else if (declared.contains(QLatin1String("INT")))
            c.type = LongInt;
        else
            c.type = Text;
        t.columns.push_back(c);
        select << column;
    }
    if (t.columns.empty())
        throw std::runtime_error("no table " + name.toStdString() + " in the station database");
    // Columns LongInt, DateTime, Text, Int get the fixed offsets 0, 4 and 12, and the Text gets
    // variable index 0.
    int var = 0, offset = 0;
    for (size_t i = 0; i < t.columns.size(); ++i) {
        Column& c = t.columns[i];
        c.number = int(i);
        if (c.fixed()) {
            c.fixedOffset = offset;
            offset += c.size();
        } else {
            c.varIndex = var++;
        }
    }
    const QString order = t.columns.front().name == QLatin1String("BVEventID") ? QStringLiteral(" order by BVEventID")
                                                                               : QStringLiteral(" order by rowid");
    t.rows = source.query(QStringLiteral("select %1 from %2%3").arg(select.join(QLatin1Char(',')), name, order));
    return t;
}

// ---- encoding -----------------------------------------------------------------------

double engineDate(const QVariant& v)
{
    // "YYYY-MM-DD HH:MM:SS" as days since 1899-12-30, the time as a fraction.
    const QDateTime when = QDateTime::fromString(v.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Other formats, such as one with fractions of a second, end here. Nulls never arrive, as
    // encodeRow converts only values that are present.
    if (!when.isValid())
        throw std::runtime_error("unreadable date " + v.toString().toStdString());
    // Both ends are taken as UTC, so no daylight saving shift gets into the difference. 1899-12-31
    // 12:00:00 gives 1.5.
    const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    const QDateTime utc(when.date(), when.time(), Qt::UTC);
    return double(epoch.secsTo(utc)) / 86400.0;
}

// One row: column count, fixed values, variable values, their offsets
// (the end first, then the last column's ... the first's), the count of
// variable columns, the null mask.
Bytes encodeRow(const Table& t, const std::vector<QVariant>& values)
{
    const int count = int(t.columns.size());
    int fixedSize = 0, varCount = 0;
    for (const Column& c : t.columns) {
        if (c.fixed())
            fixedSize = std::max(fixedSize, c.fixedOffset + c.size());
        else
            ++varCount;
    }
    Bytes row;
    append16(row, quint32(count));
    // The fixed values start after the two-byte count. Filling with zeros means a null column
    // leaves zeros in its place.
    row.resize(2 + size_t(fixedSize), 0);
    // One bit per column, rounded up to whole bytes: 8 columns need one byte, 9 need two.
    std::vector<unsigned char> mask(size_t((count + 7) / 8), 0);
    std::vector<quint32> offsets;
    for (size_t i = 0; i < t.columns.size(); ++i) {
        const Column& c = t.columns[i];
        const QVariant& v = values[i];
        bool present = !v.isNull();
        // For a Bool the mask bit is the value itself, so null and false come out the same.
        if (c.type == Bool) {
            present = present && v.toLongLong() != 0;
        } else if (present && c.fixed()) {
            const size_t at = 2 + size_t(c.fixedOffset);
            switch (c.type) {
            // The casts keep the two's complement bits: -1 is written as ff ff. Larger values
            // wrap, 70000 becoming 4464.
            case Int: put16(row, at, quint32(quint16(qint16(v.toLongLong())))); break;
            case LongInt: put32(row, at, quint32(qint32(v.toLongLong()))); break;
            case DateTime: {
                const double d = engineDate(v);
                quint64 bits;
                // Copies the bits of the double, which are then written low half first.
                std::memcpy(&bits, &d, 8);
                put32(row, at, quint32(bits & 0xffffffffu));
                put32(row, at + 4, quint32(bits >> 32));
                break;
            }
            default: break;
            }
        }
        if (!c.fixed()) {
            // A null column gets an offset too. It equals the start of the next value, which makes
            // its length zero.
            offsets.push_back(quint32(row.size()));
            if (present)
                appendUcs2(row, v.toString());
        }
        if (present)
            mask[size_t(c.number / 8)] |= static_cast<unsigned char>(1 << (c.number % 8));
    }
    if (varCount > 0) {
        // A LongInt and the Text "ab" give 2 bytes of count, 4 fixed and 4 of text. So 10 is
        // written as the end, then the offset 6, the count 1 and the mask 0x03, 17 bytes in all.
        append16(row, quint32(row.size())); // the end of the variable values ...
        for (auto it = offsets.rbegin(); it != offsets.rend(); ++it)
            append16(row, *it);
        append16(row, quint32(varCount));
    }
    row.insert(row.end(), mask.begin(), mask.end());
    return row;
}

// Holds the whole file in memory. A reference from page() is only good until the next newPage(),
// which may move the vector's elements.
class Writer {
public:
    quint32 newPage()
    {
        m_pages.emplace_back(PageSize, 0);
        return quint32(m_pages.size() - 1);
    }
    Bytes& page(quint32 n) { return m_pages[n]; }

    // A data page of `owner` holding `rows` from the end of the page down.
    void fillDataPage(quint32 n, quint32 owner, const std::vector<Bytes>& rows)
    {
        // A page has a 14-byte header, then a two-byte start offset per row, while the rows fill
        // it from the end. Rows of 100 and 50 bytes start at 3996 and 3946, leaving 3946 - 18 =
        // 3928 bytes free. Callers must make sure the rows fit.
        Bytes& p = page(n);
        p[0] = 0x01;
        p[1] = 0x01;
        put32(p, 4, owner);
        put16(p, 12, quint32(rows.size()));
        int end = PageSize;
        for (size_t r = 0; r < rows.size(); ++r) {
            const int start = end - int(rows[r].size());
            std::memcpy(p.data() + start, rows[r].data(), rows[r].size());
            put16(p, 14 + 2 * r, quint32(start));
            end = start;
        }
        put16(p, 2, quint32(end - (14 + 2 * int(rows.size()))));
    }

    void writeRowsOf(Table& t)
    {
        std::vector<Bytes> onPage;
        // Counts the header plus, for each row, its bytes and the two of its offset entry.
        int used = 14;
        auto flush = [&] {
            const quint32 n = newPage();
            fillDataPage(n, t.definitionPage, onPage);
            t.dataPages.push_back(n);
            onPage.clear();
            used = 14;
        };
        for (const auto& values : t.rows) {
            Bytes row = encodeRow(t, values);
            // A row cannot be split, so 4080 bytes is the most it may have. This also ensures that
            // a row fits after a flush.
            if (row.size() + 2 > PageSize - 14)
                throw std::runtime_error("a row of " + t.name.toStdString() + " does not fit on a page");
            if (used + int(row.size()) + 2 > PageSize)
                flush();
            used += int(row.size()) + 2;
            onPage.push_back(std::move(row));
        }
        // An empty table gets a data page as well, because writeMaps reads dataPages.front().
        if (!onPage.empty() || t.dataPages.empty())
            flush();
    }

    // The page maps of every table, as rows of map pages: an inline bitmap
    // from the first data page (type 0), and an empty free space map.
    void writeMaps(std::vector<Table*>& tables)
    {
        std::vector<Bytes> rows;
        // Runs parallel to rows: entry r tells whose pointer refers to row r. The pointers can
        // only be set in flush, once the page has its number.
        std::vector<std::pair<Table*, bool>> owners;
        int used = 14;
        auto flush = [&] {
            const quint32 n = newPage();
            fillDataPage(n, 0, rows);
            for (size_t r = 0; r < owners.size(); ++r) {
                // Page 20, row 3 gives 0x1403.
                const quint32 pointer = (n << 8) | quint32(r);
                (owners[r].second ? owners[r].first->usageMap : owners[r].first->freeMap) = pointer;
            }
            rows.clear();
            owners.clear();
            used = 14;
        };
        for (Table* t : tables) {
            Bytes usage{0};
            const quint32 first = t->dataPages.front();
            append32(usage, first);
            // Byte 0 is the type, bytes 1 to 4 the first page, and the bitmap starts at byte 5.
            // Data pages 9 to 18 need 9 / 8 + 1 = 2 bitmap bytes, and page 18 sets bit 1 of byte
            // 6. This counts on dataPages being in ascending order.
            usage.resize(5 + (t->dataPages.back() - first) / 8 + 1, 0);
            for (quint32 page : t->dataPages)
                usage[5 + (page - first) / 8] |= static_cast<unsigned char>(1 << ((page - first) % 8));
            Bytes free{0, 0, 0, 0, 0, 0};
            for (auto& [bytes, isUsage] : {std::pair<Bytes&, bool>(usage, true), std::pair<Bytes&, bool>(free, false)}) {
                if (bytes.size() + 2 > PageSize - 14)
                    throw std::runtime_error("the page map of " + t->name.toStdString() + " does not fit on a page");
                if (used + int(bytes.size()) + 2 > PageSize)
                    flush();
                used += int(bytes.size()) + 2;
                rows.push_back(bytes);
                owners.emplace_back(t, isUsage);
            }
        }
        // Without this last flush the tables still waiting would keep pointers of 0.
        flush();
    }

    void writeDefinition(const Table& t)
    {
        // The definition is a 63-byte head, then 25 bytes for each column, then the names in the
        // same order. The table's rows and map pointers must be final before this runs.
        Bytes d(63, 0);
        d[0] = 0x02;
        d[1] = 0x01;
        put32(d, 16, quint32(t.rows.size()));
        d[40] = t.name.startsWith(QLatin1String("MSys")) ? 0x53 : 0x4e;
        int varCount = 0;
        for (const Column& c : t.columns)
            varCount += c.fixed() ? 0 : 1;
        put16(d, 41, quint32(t.columns.size()));
        put16(d, 43, quint32(varCount));
        put16(d, 45, quint32(t.columns.size()));
        put32(d, 47, 0); // indexes
        put32(d, 51, 0); // real indexes
        put32(d, 55, t.usageMap);
        put32(d, 59, t.freeMap);
        for (const Column& c : t.columns) {
            Bytes e(25, 0);
            e[0] = static_cast<unsigned char>(c.type);
            put16(e, 5, quint32(c.number));
            put16(e, 7, quint32(c.varIndex));
            put16(e, 9, quint32(c.number));
            if (c.type == Text) {
                put16(e, 11, 0x0409); // sort order: general
                put16(e, 13, 0);
            }
            e[15] = static_cast<unsigned char>((c.fixed() ? 0x01 : 0x00) | 0x02); // fixed; may be null
            put16(e, 21, quint32(c.fixedOffset));
            put16(e, 23, quint32(c.size()));
            d.insert(d.end(), e.begin(), e.end());
        }
        for (const Column& c : t.columns) {
            // The length counts bytes, not characters: "Name" has 8.
            append16(d, quint32(c.name.size() * 2));
            appendUcs2(d, c.name);
        }
        if (d.size() > PageSize)
            throw std::runtime_error("the definition of " + t.name.toStdString() + " does not fit on a page");
        // The length leaves out the first 8 bytes and is known only now. The catalog's definition
        // has 63 + 6 * 25 + 70 = 283 bytes, so 275 is stored.
        put32(d, 8, quint32(d.size() - 8));
        Bytes& p = page(t.definitionPage);
        std::copy(d.begin(), d.end(), p.begin());
    }

    void headerPage()
    {
        Bytes& p = page(0);
        p[0] = 0x00;
        p[1] = 0x01;
        const char signature[] = "Standard Jet DB";
        // sizeof includes the closing zero, so 16 bytes fill positions 4 to 19, right up to the
        // version byte at 0x14.
        std::memcpy(p.data() + 4, signature, sizeof signature);
        p[0x14] = 0x01; // Jet 4
        // The masked area: code page 1252, no encoding key, no password
        // (the creation date is 0, so the password's own mask is 0 too).
        put16(p, 0x3c, 1252);
        static const unsigned char key[4] = {0xc7, 0xda, 0x39, 0x6b};
        // Masks the 128 bytes from 0x18 in place. The code page at 0x3c lies inside them, so
        // anything in that area has to be written before this call.
        jet::rc4(key, 4, p.data() + 0x18, 128);
    }

    void save(const QString& file)
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("cannot write " + file.toStdString());
        // Pages go out in order of their numbers, so page n starts at byte n * 4096.
        for (const Bytes& p : m_pages)
            out.write(reinterpret_cast<const char*>(p.data()), qint64(p.size()));
        if (!out.flush())
            throw std::runtime_error("cannot write " + file.toStdString());
    }

private:
    std::vector<Bytes> m_pages;
};

} // namespace

void writeJetStation(const QString& sqliteFile, const QString& jetFile)
{
    Source source(sqliteFile);
    std::vector<Table> tables;
    for (const char* name : {"BVEvent", "EventCodes", "EventCodesCH", "EventCodeGroups", "EventMask", "Settings"}) {
        const QString n = QString::fromLatin1(name);
        // A station may lack some of these tables. They are left out here, because readTable
        // throws for a missing one.
        if (!source.query(QStringLiteral("select name from sqlite_master where type = 'table' and name = '%1'").arg(n)).empty())
            tables.push_back(readTable(source, n));
    }

    Writer w;
    w.newPage(); // 0: header
    w.newPage(); // 1: (unused here)
    Table catalog;
    catalog.name = QStringLiteral("MSysObjects");
    catalog.definitionPage = w.newPage(); // 2
    // Definition pages are numbered from 3 on, before any row is written, because data pages name
    // their owner by this number and the catalog lists it.
    for (Table& t : tables)
        t.definitionPage = w.newPage();
    for (const auto& [name, type] : std::vector<std::pair<const char*, int>>{
             {"Id", LongInt}, {"ParentId", LongInt}, {"Name", Text}, {"Type", Int}, {"Flags", LongInt}, {"LvProp", Ole}}) {
        Column c;
        c.name = QString::fromLatin1(name);
        c.type = type;
        catalog.columns.push_back(c);
    }
    // The same layout rule as in readTable: Id, ParentId, Type and Flags lie at 0, 4, 8 and 10,
    // and Name and LvProp are variable columns 0 and 1.
    int var = 0, offset = 0;
    for (size_t i = 0; i < catalog.columns.size(); ++i) {
        Column& c = catalog.columns[i];
        c.number = int(i);
        if (c.fixed()) {
            c.fixedOffset = offset;
            offset += c.size();
        } else {
            c.varIndex = var++;
        }
    }
    // The values follow the order of the columns above, and Id is the page of the table's
    // definition. The flags turn negative as a qint32, and encodeRow writes the same 32 bits back.
    catalog.rows.push_back({qint64(CatalogPage), qint64(0x0F000001), QStringLiteral("MSysObjects"), qint64(1),
                            qint64(qint32(0x80000002u)), QVariant()});
    for (const Table& t : tables)
        catalog.rows.push_back({qint64(t.definitionPage), qint64(0x0F000001), t.name, qint64(1), qint64(0), QVariant()});

    w.writeRowsOf(catalog);
    for (Table& t : tables)
        w.writeRowsOf(t);
    // These pointers lead into tables, which must not grow from here on.
    std::vector<Table*> all{&catalog};
    for (Table& t : tables)
        all.push_back(&t);
    w.writeMaps(all);
    for (Table* t : all)
        w.writeDefinition(*t);
    w.headerPage();
    w.save(jetFile);
}

} // namespace tarn::testing
