#pragma once
// Read-only access to a Jet 3 / Jet 4 / ACE database file through libmdb:
// the file handle (never writable), its catalog, table definitions with
// their page maps, and the typed rows of data pages. Rows are located and
// decoded here (deleted rows skipped, overflow rows followed, text in the
// file's code page, dates to the second); libmdb opens the file, reads the
// catalog and table definitions and splits a row into its fields.
#include "data/jet/TableSource.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// libmdb's handle types, kept out of the users of this header.
typedef struct S_MdbTableDef MdbTableDef;
struct _MdbHandleOpaque;

namespace tarn::jet {

// RC4 over `data` in place: the cipher that masks a Jet header's password area.
void rc4(const unsigned char* key, int keyLength, unsigned char* data, int length);

class JetFile;

struct JetColumn {
    QString name;
    int type = 0;   // MDB_BOOL, MDB_INT, ... (libmdb's column type numbers)
    int size = 0;
    int ordinal = 0; // position in the table definition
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
    // written): the previous maps are kept. Throws when the definition now
    // has other columns than when it was first read.
    bool reloadMaps();

    // Decodes one data page: every live row, with the columns at the given
    // ordinals, in slot order. False (nothing handed out) when the page is
    // not a complete data page of this table: half-written, reused, or
    // beyond the end of the file.
    bool readPage(quint32 page, const std::vector<int>& columns, const RowSink& sink);

    // Every row of every data page; throws a Failure on a page that cannot
    // be decoded.
    void scan(const std::vector<int>& columns, const RowSink& sink);

private:
    friend class JetFile;
    bool readMaps(MdbTableDef* def);
    bool decodeRow(const unsigned char* page, int rowStart, int rowLength, const std::vector<int>& columns, Row& row);
    Cell decodeField(const JetColumn& col, const unsigned char* value, int size, bool isNull, int start);
    bool loadRowFromOverflow(const unsigned char* pointer, std::vector<unsigned char>& pageCopy, int& start, int& length);

    JetFile& m_file;
    QString m_name;
    MdbTableDef* m_def = nullptr; // with columns, used to split rows
    quint32 m_tdefPage = 0;
    quint32 m_storedRows = 0;
    std::vector<JetColumn> m_columns;
    PageList m_dataPages;
    PageList m_freePages;
};

class JetFile {
public:
    // Opens `path` read-only. A database password is checked where the
    // file carries one (Jet 3 and Jet 4). Throws a Failure when the file is
    // missing, is not a Jet database, the password does not match, or
    // libmdb cannot read its catalog.
    static std::unique_ptr<JetFile> open(const QString& path, const QString& password);
    ~JetFile();
    JetFile(const JetFile&) = delete;
    JetFile& operator=(const JetFile&) = delete;

    const QString& path() const { return m_path; }
    bool isJet3() const;
    int pageSize() const;
    int codePage() const { return m_codePage; }
    // The user tables of the catalog.
    QStringList tableNames() const;
    bool hasTable(const QString& name) const;
    // Catalog name of a table, in its stored case; empty when absent.
    QString tableName(const QString& name) const;

    // Pages read from the file since it was opened (instrumentation).
    quint64 pagesRead() const;
    // True when the path now names another file than the one opened (the
    // station replaced its database) or no file at all.
    bool replacedOnDisk() const;
    // The file's size now, in bytes.
    qint64 currentSize() const;

    // Decodes a text of the file (Jet 4: UCS-2, possibly compressed; Jet 3:
    // the file's code page).
    QString decodeText(const unsigned char* bytes, int size) const;

    // libmdb's handle, for the table reader.
    void* handle() const { return m_mdb; }
    // Reads a page into libmdb's page buffer, bypassing its one-page cache;
    // false when it is not wholly inside the file.
    bool loadPage(quint32 page);

    // The password stored in a Jet file's header page (empty when none).
    // Exposed for tests.
    static QString storedPassword(const QByteArray& headerPage);

private:
    JetFile() = default;
    void* m_mdb = nullptr; // MdbHandle*
    void* m_iconv = reinterpret_cast<void*>(-1); // iconv_t for Jet 3 texts
    QString m_path;
    int m_codePage = 0;
    quint64 m_device = 0;
    quint64 m_inode = 0;
};

} // namespace tarn::jet
