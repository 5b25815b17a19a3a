#pragma once
// Read-only access to a Jet 3 / Jet 4 / ACE database file: the file handle
// (never writable), its catalog, table definitions with their page maps,
// and the typed rows of data pages. Every structure is read by this code
// with its bounds checked against the page or definition that holds it, so
// a damaged file gives a Failure in time and memory bounded by its size,
// never a hang or a read outside a buffer. Rows are located and decoded
// here (deleted rows skipped, overflow rows followed, text in the file's
// code page, dates to the second).
#include "data/jet/JetErrors.h"
#include "data/jet/TableSource.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace tarn::jet {

// RC4 over `data` in place: the cipher that masks a Jet header's password
// area and the pages of an encoded Jet 3 / Jet 4 file.
void rc4(const unsigned char* key, int keyLength, unsigned char* data, int length);

// Column types as a table definition stores them.
namespace coltype {
constexpr int Bool = 0x01;
constexpr int Byte = 0x02;
constexpr int Int = 0x03;
constexpr int LongInt = 0x04;
constexpr int Money = 0x05;
constexpr int Float = 0x06;
constexpr int Double = 0x07;
constexpr int DateTime = 0x08;
constexpr int Binary = 0x09;
constexpr int Text = 0x0a;
constexpr int Ole = 0x0b;
constexpr int Memo = 0x0c;
constexpr int RepId = 0x0f;
constexpr int Numeric = 0x10;
constexpr int Complex = 0x12;     // attachment / multi-value key
constexpr int BigInt = 0x13;      // "Large Number"
constexpr int ExtDateTime = 0x14; // extended date/time, kept as stored
} // namespace coltype

class JetFile;

struct JetColumn {
    QString name;
    int type = 0; // coltype::...
    int size = 0;
    int ordinal = 0;     // position in columns(), which are in column-number order
    int number = 0;      // column number: the bit of the null mask
    int varIndex = 0;    // slot in a row's variable-length offsets
    int fixedOffset = 0; // offset of a fixed-length value after the column count
    bool fixed = false;
    bool calculated = false; // an expression's stored result (kept raw)
    int scale = 0;           // Numeric
};

// The page numbers a usage map marks, ascending.
using PageList = std::vector<quint32>;

// One table as its definition page describes it at the moment it is read:
// columns, the pages it owns (usage map), the pages with free space (free
// space map) and the stored row count. Reading it again later gives the
// page maps as they are then: the station keeps writing.
class JetTable {
public:
    JetTable(JetFile& file, const QString& name); // throws a Failure
    ~JetTable();
    JetTable(const JetTable&) = delete;
    JetTable& operator=(const JetTable&) = delete;

    const QString& name() const { return m_name; }
    const std::vector<JetColumn>& columns() const { return m_columns; }
    int columnIndex(const QString& name) const; // -1 when absent
    quint32 definitionPage() const { return m_tdefPage; }
    quint32 storedRowCount() const { return m_storedRows; }
    const PageList& dataPages() const { return m_dataPages; }
    const PageList& freeSpacePages() const { return m_freePages; }

    // Re-reads the definition page and both page maps (not the columns).
    // False when they cannot be read consistently now (a page being
    // written, or damage): the previous maps are kept and reloadFailure()
    // names the page. Throws when the definition now has other columns
    // than when it was first read.
    bool reloadMaps();
    // Why the last reloadMaps() gave false: the definition or page map
    // page that could not be read.
    UnreadablePage reloadFailure() const { return UnreadablePage(m_failedPart, m_name, m_failedPage); }

    // Decodes one data page: every live row, with the columns at the given
    // ordinals, in slot order. False (nothing handed out) when the page is
    // not a complete data page of this table: half-written, reused, or
    // beyond the end of the file.
    bool readPage(quint32 page, const std::vector<int>& columns, const RowSink& sink);

    // Every row of every data page; throws an UnreadablePage on a page that
    // cannot be decoded.
    void scan(const std::vector<int>& columns, const RowSink& sink);

private:
    friend class JetFile;
    struct Definition {
        quint32 rows = 0;
        int columnCount = 0;
        int varColumnCount = 0;
        std::vector<JetColumn> columns;
        quint32 usageMap = 0; // row pointers of the two maps
        quint32 freeMap = 0;
    };
    JetTable(JetFile& file, quint32 definitionPage, const QString& name); // the catalog itself
    void load();
    // False when the definition page chain cannot be read as a definition;
    // `failedPage` is then the page of the chain at fault.
    bool readDefinition(Definition& def, bool withColumns, quint32& failedPage) const;
    // False when a map cannot be read; `failedPage` is then the page that
    // holds the map's row or one of its map pages.
    bool readMaps(const Definition& def, quint32& failedPage);
    bool decodeRow(const unsigned char* page, int rowStart, int rowLength, const std::vector<int>& columns, Row& row);
    Cell decodeField(const JetColumn& col, const unsigned char* value, int size);
    bool loadRowFromOverflow(const unsigned char* pointer, std::vector<unsigned char>& pageCopy, int& start, int& length);

    JetFile& m_file;
    QString m_name;
    quint32 m_tdefPage = 0;
    quint32 m_storedRows = 0;
    UnreadablePage::Holds m_failedPart = UnreadablePage::Holds::Definition; // of the last failed reloadMaps()
    quint32 m_failedPage = 0;
    int m_columnCount = 0;
    int m_varColumnCount = 0;
    std::vector<JetColumn> m_columns;
    PageList m_dataPages;
    PageList m_freePages;
    std::vector<int> m_fixedRank;            // per column: fixed columns before it
    std::vector<qint64> m_varOffsets;        // scratch of decodeRow
    std::vector<unsigned char> m_pageBuffer; // scratch of readPage
    std::vector<int> m_slotStarts;           // scratch of readPage
};

class JetFile {
public:
    // Opens `path` read-only. A database password is checked where the
    // file carries one (Jet 3 and Jet 4). `textCodePage` names the code
    // page of a Jet 3 file's texts; 0 takes the one its header names.
    // Throws a Failure when the file is missing, is not a Jet database, is
    // encrypted in a way this reader cannot decode, the password does not
    // match, or its catalog cannot be read.
    static std::unique_ptr<JetFile> open(const QString& path, const QString& password, int textCodePage = 0);
    ~JetFile();
    JetFile(const JetFile&) = delete;
    JetFile& operator=(const JetFile&) = delete;

    const QString& path() const { return m_path; }
    bool isJet3() const { return m_version == 0; }
    bool isAce() const { return m_version >= 2; }
    int pageSize() const { return m_pageSize; }
    // The code page of Jet 3 texts: the one asked for, else the header's.
    int codePage() const { return m_codePage; }
    int headerCodePage() const { return m_headerCodePage; }
    // The user tables of the catalog.
    QStringList tableNames() const;
    bool hasTable(const QString& name) const;
    // Catalog name of a table, in its stored case; empty when absent.
    QString tableName(const QString& name) const;

    // Pages read from the file since it was opened (instrumentation).
    quint64 pagesRead() const { return m_pagesRead; }
    // True when the path now names another file than the one opened (the
    // station replaced its database) or no file at all.
    bool replacedOnDisk() const;
    // The file's size now, in bytes.
    qint64 currentSize() const;

    // Decodes a text of the file (Jet 4: UCS-2, possibly compressed; Jet 3:
    // the code page above).
    QString decodeText(const unsigned char* bytes, int size) const;

    // Reads a page into `out`; false when it is not wholly inside the file.
    bool readPage(quint32 page, std::vector<unsigned char>& out);
    // The bytes of row `row` of page `page` (a long value or a page map);
    // false when the page or the row cannot be read.
    bool readRowBytes(quint32 page, int row, std::vector<unsigned char>& out);

    // The password stored in a Jet file's header page (empty when none).
    // Exposed for tests.
    static QString storedPassword(const QByteArray& headerPage);

    // Format constants of this file's version.
    struct Format {
        int rowCountOffset;
        int tabRows, tabColumns, tabRealIndexes, tabUsageMap, tabFreeMap, tabColumnsStart;
        int realIndexEntry, columnEntry;
        int colNumber, colVarIndex, colFixedOffset, colFlags, colSize, colScale;
    };
    const Format& format() const { return *m_format; }

private:
    struct CatalogEntry {
        QString name;
        quint32 definitionPage = 0;
        bool userTable = false;
    };
    JetFile() = default;
    void readCatalog();
    const CatalogEntry* findTable(const QString& name) const;
    friend class JetTable;

    int m_fd = -1;
    QString m_path;
    int m_version = 0;
    int m_pageSize = 2048;
    const Format* m_format = nullptr;
    quint32 m_pageKey = 0; // RC4 page encoding of Jet 3 / Jet 4; 0 none
    int m_codePage = 1252;
    int m_headerCodePage = 0;
    void* m_iconv = reinterpret_cast<void*>(-1); // iconv_t for Jet 3 texts
    std::vector<CatalogEntry> m_catalog;
    quint64 m_pagesRead = 0;
    quint64 m_device = 0;
    quint64 m_inode = 0;
};

} // namespace tarn::jet
