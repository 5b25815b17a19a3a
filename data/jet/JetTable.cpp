#include "data/jet/JetErrors.h"
#include "data/jet/JetFile.h"
#include "data/jet/MdbInclude.h"

#include <QThread>
#include <cmath>
#include <cstring>

namespace tarn::jet {

namespace {

constexpr quint16 kDeletedRow = 0x8000;  // deleted, or the moved body of an overflow row
constexpr quint16 kOverflowRow = 0x4000; // the slot holds a pointer to the row's body
constexpr quint16 kOffsetMask = 0x1fff;
constexpr qint64 kDaysTo1970 = 25569;    // 1899-12-30 to 1970-01-01

MdbHandle* H(void* h) { return static_cast<MdbHandle*>(h); }
quint16 le16(const unsigned char* p) { return quint16(p[0] | (p[1] << 8)); }
quint32 le32(const unsigned char* p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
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
    case MDB_BYTE: return 1;
    case MDB_INT: return 2;
    case MDB_LONGINT:
    case MDB_COMPLEX:
    case MDB_FLOAT: return 4;
    case MDB_MONEY:
    case MDB_DOUBLE:
    case MDB_DATETIME: return 8;
    case MDB_REPID: return 16;
    case MDB_NUMERIC: return 17;
    default: return 0;
    }
}

// Decodes a usage map (inline bitmap, or a list of map pages each holding a
// bitmap); false when a map page cannot be read.
bool decodeMap(JetFile& file, const unsigned char* map, size_t size, PageList& pages)
{
    pages.clear();
    if (size < 1)
        return false;
    if (map[0] == 0) {
        if (size < 5)
            return true;
        const quint32 first = le32(map + 1);
        for (size_t byte = 5; byte < size; ++byte)
            for (int bit = 0; bit < 8; ++bit)
                if (map[byte] & (1 << bit))
                    pages.push_back(first + quint32((byte - 5) * 8 + size_t(bit)));
        return true;
    }
    if (map[0] != 1)
        return false;
    MdbHandle* h = H(file.handle());
    const quint32 bitsPerPage = quint32(h->fmt->pg_size - 4) * 8;
    for (size_t k = 0; 1 + k * 4 + 4 <= size; ++k) {
        const quint32 mapPage = le32(map + 1 + k * 4);
        if (!mapPage)
            continue;
        if ((qint64(mapPage) + 1) * h->fmt->pg_size > file.currentSize())
            return false;
        if (mdb_read_alt_pg(h, mapPage) != h->fmt->pg_size || h->alt_pg_buf[0] != MDB_PAGE_MAP)
            return false;
        const unsigned char* bits = h->alt_pg_buf + 4;
        for (quint32 i = 0; i < bitsPerPage; ++i)
            if (bits[i / 8] & (1 << (i % 8)))
                pages.push_back(quint32(k) * bitsPerPage + i);
    }
    return true;
}

MdbCatalogEntry* findEntry(MdbHandle* h, const QString& name)
{
    for (guint i = 0; h->catalog && i < h->catalog->len; ++i) {
        auto* e = static_cast<MdbCatalogEntry*>(g_ptr_array_index(h->catalog, i));
        if (e->object_type == MDB_TABLE && QString::fromUtf8(e->object_name).compare(name, Qt::CaseInsensitive) == 0)
            return e;
    }
    return nullptr;
}

} // namespace

JetTable::JetTable(JetFile& file, const QString& name) : m_file(file)
{
    MdbHandle* h = H(file.handle());
    MdbCatalogEntry* entry = findEntry(h, name);
    if (!entry)
        throw Failure(kNoTable, QStringLiteral("Cannot find the input table or query '%1'.").arg(name));
    m_name = QString::fromUtf8(entry->object_name);
    h->cur_pg = 0;
    m_def = mdb_read_table(entry);
    if (!m_def || !mdb_read_columns(m_def)) {
        if (m_def)
            mdb_free_tabledef(m_def);
        m_def = nullptr;
        throw Failure(kEngineError, QStringLiteral("The definition of table '%1' cannot be read; the database may be damaged.").arg(name));
    }
    m_tdefPage = quint32(entry->table_pg);
    m_storedRows = m_def->num_rows;
    for (guint i = 0; i < m_def->num_cols; ++i) {
        auto* c = static_cast<MdbColumn*>(g_ptr_array_index(m_def->columns, i));
        m_columns.push_back(JetColumn{QString::fromUtf8(c->name), c->col_type, c->col_size, int(i)});
    }
    if (!readMaps(m_def)) {
        mdb_free_tabledef(m_def);
        m_def = nullptr;
        throw Failure(kEngineError, QStringLiteral("The page map of table '%1' cannot be read; the database may be damaged.").arg(name));
    }
}

JetTable::~JetTable()
{
    if (m_def)
        mdb_free_tabledef(m_def);
}

int JetTable::columnIndex(const QString& name) const
{
    for (const JetColumn& c : m_columns)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return c.ordinal;
    return -1;
}

bool JetTable::readMaps(MdbTableDef* def)
{
    PageList data, free;
    if (!decodeMap(m_file, def->usage_map, def->map_sz, data) || !decodeMap(m_file, def->free_usage_map, def->freemap_sz, free))
        return false;
    m_dataPages = std::move(data);
    m_freePages = std::move(free);
    return true;
}

bool JetTable::reloadMaps()
{
    MdbHandle* h = H(m_file.handle());
    h->cur_pg = 0;
    MdbTableDef* fresh = mdb_read_table(m_def->entry);
    if (!fresh)
        return false;
    const bool sameShape = fresh->num_cols == m_def->num_cols && fresh->num_var_cols == m_def->num_var_cols;
    bool ok = false;
    if (sameShape) {
        ok = readMaps(fresh);
        if (ok)
            m_storedRows = fresh->num_rows;
    }
    mdb_free_tabledef(fresh);
    if (!sameShape)
        throw Failure(kEngineError, QStringLiteral("The definition of table '%1' changed while it was read.").arg(m_name));
    return ok;
}

Cell JetTable::decodeField(const JetColumn& col, const unsigned char* v, int size, bool isNull, int start)
{
    MdbHandle* h = H(m_file.handle());
    if (col.type == MDB_BOOL)
        return Cell::boolean(!isNull); // a Yes/No value is its null bit
    if (isNull)
        return Cell::null();
    switch (col.type) {
    case MDB_BYTE: return Cell::integer(v[0]);
    case MDB_INT: return Cell::integer(qint16(le16(v)));
    case MDB_LONGINT:
    case MDB_COMPLEX: return Cell::integer(qint32(le32(v)));
    case MDB_FLOAT: {
        float f;
        std::memcpy(&f, v, 4);
        return Cell::real(double(f));
    }
    case MDB_DOUBLE: {
        double d;
        std::memcpy(&d, v, 8);
        return Cell::real(d);
    }
    case MDB_MONEY: {
        qint64 m;
        std::memcpy(&m, v, 8);
        return Cell::real(double(m) / 10000.0);
    }
    case MDB_DATETIME: {
        double d;
        std::memcpy(&d, v, 8);
        return dateCell(d);
    }
    case MDB_NUMERIC: {
        auto* c = static_cast<MdbColumn*>(g_ptr_array_index(m_def->columns, guint(col.ordinal)));
        char* s = mdb_numeric_to_string(h, start, c->col_scale, c->col_prec);
        const Cell cell = Cell::real(QByteArray(s).toDouble());
        g_free(s);
        return cell;
    }
    case MDB_REPID: {
        char* s = mdb_uuid_to_string(h->pg_buf, start);
        const Cell cell = Cell::string(QString::fromLatin1(s));
        g_free(s);
        return cell;
    }
    case MDB_TEXT: return Cell::string(m_file.decodeText(v, size));
    case MDB_MEMO: {
        if (size < MDB_MEMO_OVERHEAD)
            return Cell::string(QStringLiteral(""));
        const quint32 lengthAndFlags = le32(v);
        const quint32 length = lengthAndFlags & 0x3fffffff;
        if (lengthAndFlags & 0x80000000) // stored in the row
            return Cell::string(m_file.decodeText(v + MDB_MEMO_OVERHEAD, size - MDB_MEMO_OVERHEAD));
        QByteArray body;
        int pointer = int(le32(v + 4));
        const bool single = lengthAndFlags & 0x40000000;
        for (int hop = 0; pointer && hop < 1 + int(length / 1000); ++hop) {
            void* buf = nullptr;
            int offset = 0;
            size_t len = 0;
            if (mdb_find_pg_row(h, pointer, &buf, &offset, &len) != 0)
                return Cell::null();
            const auto* b = static_cast<const unsigned char*>(buf) + offset;
            if (single) {
                body.append(reinterpret_cast<const char*>(b), qsizetype(len));
                break;
            }
            if (len < 4)
                break;
            body.append(reinterpret_cast<const char*>(b + 4), qsizetype(len - 4));
            pointer = int(le32(b));
            if (quint32(body.size()) >= length)
                break;
        }
        body.truncate(qMin<qsizetype>(body.size(), length));
        return Cell::string(m_file.decodeText(reinterpret_cast<const unsigned char*>(body.constData()), int(body.size())));
    }
    default: {
        Cell c;
        c.kind = Cell::Kind::Binary;
        c.bytes = QByteArray(reinterpret_cast<const char*>(v), size);
        return c;
    }
    }
}

bool JetTable::decodeRow(const unsigned char* page, int rowStart, int rowLength, const std::vector<int>& columns, Row& row)
{
    MdbHandle* h = H(m_file.handle());
    if (h->pg_buf != page)
        std::memcpy(h->pg_buf, page, size_t(h->fmt->pg_size));
    h->cur_pg = 0;
    std::vector<MdbField> fields(m_def->num_cols);
    const int present = mdb_crack_row(m_def, rowStart, size_t(rowLength), fields.data());
    if (present < 0)
        return false;
    row.clear();
    row.reserve(columns.size());
    for (int ordinal : columns) {
        const JetColumn& col = m_columns[size_t(ordinal)];
        auto* c = static_cast<MdbColumn*>(g_ptr_array_index(m_def->columns, guint(ordinal)));
        const MdbField& f = fields[size_t(ordinal)];
        // A row written before a column was added has no bit for it.
        const bool isNull = f.is_null || c->col_num >= present;
        if (!isNull && f.siz < fixedSize(col.type))
            return false;
        row.push_back(decodeField(col, static_cast<const unsigned char*>(f.value), f.siz, isNull, f.start));
    }
    return true;
}

bool JetTable::loadRowFromOverflow(const unsigned char* pointer, std::vector<unsigned char>& pageCopy, int& start, int& length)
{
    MdbHandle* h = H(m_file.handle());
    const int size = int(h->fmt->pg_size);
    const int rco = h->fmt->row_count_offset;
    for (int hop = 0; hop < 4; ++hop) {
        const int rowNumber = pointer[0];
        const quint32 page = quint32(pointer[1]) | (quint32(pointer[2]) << 8) | (quint32(pointer[3]) << 16);
        if (!m_file.loadPage(page))
            return false;
        pageCopy.assign(h->pg_buf, h->pg_buf + size);
        const unsigned char* p = pageCopy.data();
        const int rows = le16(p + rco);
        if (p[0] != MDB_PAGE_DATA || le32(p + 4) != m_tdefPage || rowNumber >= rows || rco + 2 + rows * 2 > size)
            return false;
        const quint16 raw = le16(p + rco + 2 + rowNumber * 2);
        start = raw & kOffsetMask;
        const int end = rowNumber == 0 ? size : (le16(p + rco + rowNumber * 2) & kOffsetMask);
        length = end - start;
        if (start < rco + 2 + rows * 2 || length <= 0 || end > size)
            return false;
        if (!(raw & kOverflowRow) || length < 4) // the body itself (marked deleted so scans pass it by)
            return true;
        pointer = p + start;
    }
    return false;
}

bool JetTable::readPage(quint32 pageNumber, const std::vector<int>& columns, const RowSink& sink)
{
    MdbHandle* h = H(m_file.handle());
    if (!m_file.loadPage(pageNumber))
        return false;
    const int size = int(h->fmt->pg_size);
    const int rco = h->fmt->row_count_offset;
    const std::vector<unsigned char> page(h->pg_buf, h->pg_buf + size);
    const unsigned char* p = page.data();
    if (p[0] != MDB_PAGE_DATA || le32(p + 4) != m_tdefPage)
        return false;
    const int rows = le16(p + rco);
    if (rco + 2 + rows * 2 > size)
        return false;
    // The page is decoded whole before any row is handed out, so that a
    // page caught half-written gives nothing rather than part of itself.
    std::vector<Row> decoded;
    decoded.reserve(size_t(rows));
    std::vector<unsigned char> overflowPage;
    bool pageInBuffer = true;
    for (int r = 0; r < rows; ++r) {
        const quint16 raw = le16(p + rco + 2 + r * 2);
        // Every slot, deleted ones too, points inside the page.
        if ((raw & kOffsetMask) >= size || (raw & kOffsetMask) < rco + 2 + rows * 2)
            return false;
        if (raw & kDeletedRow)
            continue;
        int start = raw & kOffsetMask;
        const int end = r == 0 ? size : (le16(p + rco + r * 2) & kOffsetMask);
        int length = end - start;
        if (start < rco + 2 + rows * 2 || length <= 0 || end > size)
            return false;
        Row row;
        if (raw & kOverflowRow) {
            if (length < 4 || !loadRowFromOverflow(p + start, overflowPage, start, length))
                return false;
            if (!decodeRow(overflowPage.data(), start, length, columns, row))
                return false;
            pageInBuffer = false;
        } else {
            if (!pageInBuffer) {
                std::memcpy(h->pg_buf, p, size_t(size));
                pageInBuffer = true;
            }
            if (!decodeRow(h->pg_buf, start, length, columns, row))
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
            throw Failure(kEngineError, QStringLiteral("Page %1 of table '%2' cannot be read; the database may be damaged.")
                                            .arg(page).arg(m_name));
    }
}

} // namespace tarn::jet
