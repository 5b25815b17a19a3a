#include "data/jet/JetErrors.h"
#include "data/jet/JetFile.h"
#include "data/jet/LittleEndian.h"

#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

namespace tarn::jet {

namespace {

constexpr int kPageData = 0x01;
constexpr int kPageDefinition = 0x02;
constexpr int kPageMap = 0x05;
constexpr quint16 kDeletedRow = 0x8000;  // deleted, or the moved body of an overflow row
constexpr quint16 kOverflowRow = 0x4000; // the slot holds a pointer to the row's body
constexpr quint16 kOffsetMask = 0x1fff;
constexpr int kMemoHeader = 12;       // length and flags, pointer, reserved
constexpr qint64 kDaysTo1970 = 25569; // 1899-12-30 to 1970-01-01
// A table definition spans a few pages at most (255 columns, their names
// and the indexes); a longer chain is damage.
constexpr int kMaxDefinitionPages = 64;
// Page numbers a map may list beyond the pages the file has now: the
// station appends while we read.
constexpr qint64 kMapSlackPages = 4096;

qint64 le64(const unsigned char* p)
{
    quint64 v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return qint64(v);
}

// A Jet date: days since 1899-12-30; for days before it the fraction still
// counts forward from midnight (-1.25 is 1899-12-29 06:00).
Cell dateCell(double v)
{
    if (!std::isfinite(v) || std::fabs(v) > 2958466.0)
        return Cell::null();
    const double day = std::trunc(v);
    const double fraction = std::fabs(v - day);
    const qint64 seconds = qint64(day) * 86400 + qint64(std::llround(fraction * 86400.0));
    return Cell::dateTime(seconds - kDaysTo1970 * 86400);
}

int fixedSize(int type)
{
    switch (type) {
    case coltype::Byte: return 1;
    case coltype::Int: return 2;
    case coltype::LongInt:
    case coltype::Complex:
    case coltype::Float: return 4;
    case coltype::Money:
    case coltype::Double:
    case coltype::DateTime:
    case coltype::BigInt: return 8;
    case coltype::RepId: return 16;
    case coltype::Numeric: return 17;
    default: return 0;
    }
}

Cell binaryCell(const unsigned char* v, int size)
{
    Cell c;
    c.kind = Cell::Kind::Binary;
    c.bytes = QByteArray(reinterpret_cast<const char*>(v), size);
    return c;
}

// A Numeric value: a sign byte and a 128-bit magnitude stored as four
// little-endian 32-bit words, the most significant first.
double numericValue(const unsigned char* v, int scale)
{
    double magnitude = 0;
    for (int w = 0; w < 4; ++w)
        magnitude = magnitude * 4294967296.0 + double(le32(v + 1 + 4 * w));
    const double value = magnitude / std::pow(10.0, std::clamp(scale, 0, 28));
    return (v[0] & 0x80) ? -value : value;
}

QString uuidText(const unsigned char* v)
{
    return QString::asprintf("{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", v[3], v[2], v[1], v[0],
                             v[5], v[4], v[7], v[6], v[8], v[9], v[10], v[11], v[12], v[13], v[14], v[15]);
}

// The bounds of the live rows of a data page: a row ends where the nearest
// row above it starts (a slot whose space was taken back reads the page
// size and bounds nothing).
class SlotBounds {
public:
    SlotBounds(const unsigned char* p, int rco, int rows, int pageSize, std::vector<int>& storage)
        : m_starts(storage), m_pageSize(pageSize)
    {
        m_starts.clear();
        m_starts.reserve(size_t(rows));
        for (int r = 0; r < rows; ++r) {
            const int start = le16(p + rco + 2 + r * 2) & kOffsetMask;
            if (start < pageSize)
                m_starts.push_back(start);
        }
        std::sort(m_starts.begin(), m_starts.end());
    }
    int endOf(int start) const
    {
        const auto next = std::upper_bound(m_starts.begin(), m_starts.end(), start);
        return next == m_starts.end() ? m_pageSize : *next;
    }

private:
    std::vector<int>& m_starts;
    int m_pageSize;
};

} // namespace

// ---------------------------------------------------------------------------
// Definition and page maps

JetTable::JetTable(JetFile& file, const QString& name) : m_file(file)
{
    const JetFile::CatalogEntry* entry = file.findTable(name);
    if (!entry)
        throw Failure(kNoTable, QStringLiteral("Cannot find the input table or query '%1'.").arg(name));
    m_name = entry->name;
    m_tdefPage = entry->definitionPage;
    load();
}

JetTable::JetTable(JetFile& file, quint32 definitionPage, const QString& name) : m_file(file), m_name(name), m_tdefPage(definitionPage)
{
    load();
}

JetTable::~JetTable() = default;

void JetTable::load()
{
    Definition def;
    quint32 failed = m_tdefPage;
    if (!readDefinition(def, true, failed))
        throw UnreadablePage(UnreadablePage::Holds::Definition, m_name, failed);
    m_storedRows = def.rows;
    m_columnCount = def.columnCount;
    m_varColumnCount = def.varColumnCount;
    m_columns = std::move(def.columns);
    int fixedSoFar = 0;
    for (const JetColumn& c : m_columns) {
        m_fixedRank.push_back(fixedSoFar);
        fixedSoFar += c.fixed ? 1 : 0;
    }
    if (!readMaps(def, failed))
        throw UnreadablePage(UnreadablePage::Holds::PageMap, m_name, failed);
}

bool JetTable::readDefinition(Definition& def, bool withColumns, quint32& failedPage) const
{
    const JetFile::Format& fmt = m_file.format();
    // A chain that reads but does not hold a definition is blamed on its
    // first page.
    failedPage = m_tdefPage;
    // The definition, continued on further pages after their 8-byte header.
    std::vector<unsigned char> buffer;
    std::vector<unsigned char> page;
    std::set<quint32> seen;
    quint32 next = m_tdefPage;
    do {
        if (!seen.insert(next).second || int(seen.size()) > kMaxDefinitionPages)
            return false;
        if (!m_file.readPage(next, page) || page[0] != kPageDefinition) {
            failedPage = next;
            return false;
        }
        buffer.insert(buffer.end(), page.begin() + (buffer.empty() ? 0 : 8), page.end());
        next = le32(page.data() + 4);
    } while (withColumns && next != 0);

    const unsigned char* b = buffer.data();
    const qint64 size = qint64(buffer.size());
    def.rows = le32(b + fmt.tabRows);
    def.varColumnCount = le16(b + fmt.tabColumns - 2);
    def.columnCount = le16(b + fmt.tabColumns);
    def.usageMap = le32(b + fmt.tabUsageMap);
    def.freeMap = le32(b + fmt.tabFreeMap);
    if (!withColumns)
        return true;

    qint64 pos = fmt.tabColumnsStart + qint64(le32(b + fmt.tabRealIndexes)) * fmt.realIndexEntry;
    if (pos + qint64(def.columnCount) * fmt.columnEntry > size)
        return false;
    std::vector<JetColumn> columns(size_t(def.columnCount));
    for (JetColumn& c : columns) {
        const unsigned char* e = b + pos;
        c.type = e[0];
        c.number = e[fmt.colNumber];
        c.varIndex = le16(e + fmt.colVarIndex);
        c.fixedOffset = le16(e + fmt.colFixedOffset);
        c.fixed = e[fmt.colFlags] & 0x01;
        c.size = c.type == coltype::Bool ? 0 : le16(e + fmt.colSize);
        c.scale = e[fmt.colScale];
        // ACE marks the stored result of an expression in its extra flags.
        c.calculated = m_file.isAce() && (e[16] & 0xc0);
        pos += fmt.columnEntry;
    }
    const bool jet3 = m_file.isJet3();
    for (JetColumn& c : columns) {
        const int lengthSize = jet3 ? 1 : 2;
        if (pos + lengthSize > size)
            return false;
        const int length = jet3 ? b[pos] : le16(b + pos);
        pos += lengthSize;
        if (pos + length > size)
            return false;
        c.name = m_file.decodeText(b + pos, length);
        pos += length;
    }
    std::stable_sort(columns.begin(), columns.end(), [](const JetColumn& a, const JetColumn& z) { return a.number < z.number; });
    for (size_t i = 0; i < columns.size(); ++i)
        columns[i].ordinal = int(i);
    def.columns = std::move(columns);
    return true;
}

// Decodes a usage map (inline bitmap, or a list of map pages each holding a
// bitmap); false when it is damaged or a map page cannot be read (then
// `failedPage` is that map page; it is left alone otherwise).
static bool decodeMap(JetFile& file, const std::vector<unsigned char>& map, PageList& pages, quint32& failedPage)
{
    pages.clear();
    if (map.empty())
        return false;
    // No file holds more pages than its size allows (give or take what the
    // station appends meanwhile): a map that says otherwise is damaged.
    const qint64 limit = file.currentSize() / file.pageSize() + kMapSlackPages;
    auto add = [&](qint64 page) {
        if (page >= limit || qint64(pages.size()) >= limit)
            return false;
        pages.push_back(quint32(page));
        return true;
    };
    if (map[0] == 0) {
        if (map.size() < 5)
            return true;
        const quint32 first = le32(map.data() + 1);
        for (size_t byte = 5; byte < map.size(); ++byte) {
            if (!map[byte])
                continue;
            for (int bit = 0; bit < 8; ++bit)
                if ((map[byte] & (1 << bit)) && !add(qint64(first) + qint64((byte - 5) * 8) + bit))
                    return false;
        }
        return true;
    }
    if (map[0] != 1)
        return false;
    const qint64 bitsPerPage = qint64(file.pageSize() - 4) * 8;
    std::vector<unsigned char> mapPage;
    for (size_t k = 0; 1 + k * 4 + 4 <= map.size(); ++k) {
        const quint32 number = le32(map.data() + 1 + k * 4);
        if (!number)
            continue;
        if (qint64(k) * bitsPerPage >= limit)
            return false;
        if (!file.readPage(number, mapPage) || mapPage[0] != kPageMap) {
            failedPage = number;
            return false;
        }
        const unsigned char* bits = mapPage.data() + 4;
        for (qint64 i = 0; i < bitsPerPage; i += 8) {
            const unsigned char byte = bits[i / 8];
            if (!byte)
                continue;
            for (int bit = 0; bit < 8; ++bit)
                if ((byte & (1 << bit)) && !add(qint64(k) * bitsPerPage + i + bit))
                    return false;
        }
    }
    return true;
}

bool JetTable::readMaps(const Definition& def, quint32& failedPage)
{
    std::vector<unsigned char> usage, free;
    PageList data, freePages;
    failedPage = def.usageMap >> 8;
    if (!m_file.readRowBytes(def.usageMap >> 8, int(def.usageMap & 0xff), usage) || !decodeMap(m_file, usage, data, failedPage))
        return false;
    failedPage = def.freeMap >> 8;
    if (!m_file.readRowBytes(def.freeMap >> 8, int(def.freeMap & 0xff), free) || !decodeMap(m_file, free, freePages, failedPage))
        return false;
    m_dataPages = std::move(data);
    m_freePages = std::move(freePages);
    return true;
}

int JetTable::columnIndex(const QString& name) const
{
    for (const JetColumn& c : m_columns)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return c.ordinal;
    return -1;
}

bool JetTable::reloadMaps()
{
    Definition def;
    m_failedPart = UnreadablePage::Holds::Definition;
    if (!readDefinition(def, false, m_failedPage))
        return false;
    if (def.columnCount != m_columnCount || def.varColumnCount != m_varColumnCount)
        throw Failure(kEngineError, QStringLiteral("The definition of table '%1' changed while it was read.").arg(m_name));
    m_failedPart = UnreadablePage::Holds::PageMap;
    if (!readMaps(def, m_failedPage))
        return false;
    m_storedRows = def.rows;
    return true;
}

// ---------------------------------------------------------------------------
// Rows

Cell JetTable::decodeField(const JetColumn& col, const unsigned char* v, int size)
{
    if (col.calculated)
        return binaryCell(v, size); // an expression's result with its own header
    switch (col.type) {
    case coltype::Byte: return Cell::integer(v[0]);
    case coltype::Int: return Cell::integer(qint16(le16(v)));
    case coltype::LongInt:
    case coltype::Complex: return Cell::integer(qint32(le32(v)));
    case coltype::BigInt: return Cell::integer(le64(v));
    case coltype::Float: {
        float f;
        std::memcpy(&f, v, 4);
        return Cell::real(double(f));
    }
    case coltype::Double: {
        double d;
        std::memcpy(&d, v, 8);
        return Cell::real(d);
    }
    case coltype::Money: return Cell::real(double(le64(v)) / 10000.0);
    case coltype::DateTime: {
        double d;
        std::memcpy(&d, v, 8);
        return dateCell(d);
    }
    case coltype::Numeric: return Cell::real(numericValue(v, col.scale));
    case coltype::RepId: return Cell::string(uuidText(v));
    case coltype::Text: return Cell::string(m_file.decodeText(v, size));
    case coltype::Memo: {
        if (size < kMemoHeader)
            return Cell::string(QStringLiteral(""));
        const quint32 lengthAndFlags = le32(v);
        const quint32 length = lengthAndFlags & 0x3fffffff;
        if (lengthAndFlags & 0x80000000) // stored in the row
            return Cell::string(m_file.decodeText(v + kMemoHeader, size - kMemoHeader));
        // Stored in one row elsewhere, or in a chain of rows each starting
        // with the pointer to the next. A chain never visits a row twice, so
        // it ends within the file.
        QByteArray body;
        quint32 pointer = le32(v + 4);
        const bool single = lengthAndFlags & 0x40000000;
        std::set<quint32> seen;
        std::vector<unsigned char> part;
        // Parts of a long value fill their pages: a chain longer than the
        // value or the file allows is damage.
        const qint64 filePages = m_file.currentSize() / m_file.pageSize();
        const quint32 maxParts = quint32(std::min<qint64>(length / 512 + 16, filePages + 16));
        while (pointer && quint32(body.size()) < length && seen.size() < maxParts && seen.insert(pointer).second) {
            if (!m_file.readRowBytes(pointer >> 8, int(pointer & 0xff), part))
                return Cell::null();
            if (single) {
                body.append(reinterpret_cast<const char*>(part.data()), qsizetype(part.size()));
                break;
            }
            if (part.size() <= 4)
                break;
            body.append(reinterpret_cast<const char*>(part.data() + 4), qsizetype(part.size() - 4));
            pointer = le32(part.data());
        }
        body.truncate(qMin<qsizetype>(body.size(), qsizetype(length)));
        return Cell::string(m_file.decodeText(reinterpret_cast<const unsigned char*>(body.constData()), int(body.size())));
    }
    default: // Binary, OLE (its long-value header), extended date/time: as stored
        return binaryCell(v, size);
    }
}

bool JetTable::decodeRow(const unsigned char* p, int s, int n, const std::vector<int>& columns, Row& row)
{
    const bool jet3 = m_file.isJet3();
    const int countSize = jet3 ? 1 : 2;
    if (n < countSize + 1)
        return false;
    const int rowColumns = jet3 ? p[s] : le16(p + s);
    const int maskSize = (rowColumns + 7) / 8;
    const int end = s + n - 1; // last byte of the row
    const unsigned char* nullMask = p + end - maskSize + 1;
    if (countSize + maskSize > n)
        return false;

    // The offsets of the variable-length values, relative to the row start;
    // the one after the last is where the last value ends.
    int rowVarColumns = 0;
    m_varOffsets.clear();
    if (m_varColumnCount > 0) {
        if (jet3) {
            if (end - maskSize < s + countSize)
                return false;
            rowVarColumns = p[end - maskSize];
            const int length = n;
            int jumps = (length - 1) / 256;
            const int columnPointer = end - maskSize - jumps - 1;
            if (columnPointer - rowVarColumns < s + countSize)
                return false;
            // A last jump entry that no offset needs is padding.
            if ((columnPointer - s - rowVarColumns) / 256 < jumps)
                --jumps;
            int used = 0;
            for (int i = 0; i <= rowVarColumns; ++i) {
                while (used < jumps && i == p[end - maskSize - used - 1])
                    ++used;
                m_varOffsets.push_back(qint64(p[columnPointer - i]) + used * 256);
            }
        } else {
            if (end - maskSize - 1 < s + countSize)
                return false;
            rowVarColumns = le16(p + end - maskSize - 1);
            if (end - maskSize - 3 - 2 * rowVarColumns < s + countSize)
                return false;
            for (int i = 0; i <= rowVarColumns; ++i)
                m_varOffsets.push_back(le16(p + end - maskSize - 3 - 2 * i));
        }
    }
    const int rowFixedColumns = rowColumns - rowVarColumns;

    // Which fixed columns the row holds: the first rowFixedColumns of them,
    // in column order.
    row.clear();
    row.reserve(columns.size());
    for (int ordinal : columns) {
        const JetColumn& col = m_columns[size_t(ordinal)];
        const int fixedBefore = m_fixedRank[size_t(ordinal)];
        // A row written before a column was added has no bit for it.
        const bool present = col.number / 8 < maskSize && (nullMask[col.number / 8] & (1 << (col.number % 8)));
        if (col.type == coltype::Bool) {
            row.push_back(Cell::boolean(present)); // a Yes/No value is its null bit
            continue;
        }
        int start = 0, size = 0;
        bool isNull = !present;
        if (col.fixed && fixedBefore < rowFixedColumns) {
            start = col.fixedOffset + countSize;
            size = col.size;
        } else if (!col.fixed && col.varIndex < rowVarColumns) {
            start = int(m_varOffsets[size_t(col.varIndex)]);
            size = int(m_varOffsets[size_t(col.varIndex) + 1]) - start;
        } else {
            isNull = true;
        }
        if (isNull) {
            row.push_back(Cell::null());
            continue;
        }
        if (start < countSize || size < 0 || start + size > n || size < fixedSize(col.type))
            return false;
        row.push_back(decodeField(col, p + s + start, size));
    }
    return true;
}

bool JetTable::loadRowFromOverflow(const unsigned char* pointer, std::vector<unsigned char>& pageCopy, int& start, int& length)
{
    const int size = m_file.pageSize();
    const int rco = m_file.format().rowCountOffset;
    for (int hop = 0; hop < 4; ++hop) {
        const int rowNumber = pointer[0];
        const quint32 page = quint32(pointer[1]) | (quint32(pointer[2]) << 8) | (quint32(pointer[3]) << 16);
        if (!m_file.readPage(page, pageCopy))
            return false;
        const unsigned char* p = pageCopy.data();
        const int rows = le16(p + rco);
        if (p[0] != kPageData || le32(p + 4) != m_tdefPage || rowNumber >= rows || rco + 2 + rows * 2 > size)
            return false;
        const quint16 raw = le16(p + rco + 2 + rowNumber * 2);
        start = raw & kOffsetMask;
        std::vector<int> storage;
        const int end = SlotBounds(p, rco, rows, size, storage).endOf(start);
        length = end - start;
        if (start < rco + 2 + rows * 2 || start >= size || length <= 0)
            return false;
        if (!(raw & kOverflowRow) || length < 4) // the body itself (marked deleted so scans pass it by)
            return true;
        pointer = p + start;
    }
    return false;
}

bool JetTable::readPage(quint32 pageNumber, const std::vector<int>& columns, const RowSink& sink)
{
    std::vector<unsigned char>& page = m_pageBuffer;
    if (!m_file.readPage(pageNumber, page))
        return false;
    const int size = m_file.pageSize();
    const int rco = m_file.format().rowCountOffset;
    const unsigned char* p = page.data();
    if (p[0] != kPageData || le32(p + 4) != m_tdefPage)
        return false;
    const int rows = le16(p + rco);
    const int firstRowByte = rco + 2 + rows * 2;
    if (firstRowByte > size)
        return false;
    // The page is decoded whole before any row is handed out, so that a
    // page caught half-written gives nothing rather than part of itself.
    const SlotBounds bounds(p, rco, rows, size, m_slotStarts);
    std::vector<Row> decoded;
    decoded.reserve(size_t(rows));
    std::vector<unsigned char> overflowPage;
    for (int r = 0; r < rows; ++r) {
        const quint16 raw = le16(p + rco + 2 + r * 2);
        // A deleted slot is passed by wherever it points: once its space is
        // taken back it reads the page size.
        if (raw & kDeletedRow)
            continue;
        int start = raw & kOffsetMask;
        if (start < firstRowByte || start >= size)
            return false;
        int length = bounds.endOf(start) - start;
        if (length <= 0)
            return false;
        Row row;
        if (raw & kOverflowRow) {
            if (length < 4 || !loadRowFromOverflow(p + start, overflowPage, start, length))
                return false;
            if (!decodeRow(overflowPage.data(), start, length, columns, row))
                return false;
        } else if (!decodeRow(p, start, length, columns, row)) {
            return false;
        }
        decoded.push_back(std::move(row));
    }
    for (const Row& row : decoded)
        sink(row);
    return true;
}

void JetTable::scan(const std::vector<int>& columns, const RowSink& sink)
{
    for (quint32 page : m_dataPages) {
        // A page the station is writing at this moment reads complete a
        // moment later.
        bool ok = false;
        for (int attempt = 0; attempt < 3 && !ok; ++attempt) {
            if (attempt)
                QThread::msleep(20);
            ok = readPage(page, columns, sink);
        }
        if (!ok)
            throw UnreadablePage(UnreadablePage::Holds::Rows, m_name, page);
    }
}

} // namespace tarn::jet
