#include "data/jet/JetFile.h"

#include "data/jet/JetErrors.h"
#include "data/jet/MdbInclude.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace tarn::jet {

void rc4(const unsigned char* key, int keyLength, unsigned char* data, int length)
{
    unsigned char s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<unsigned char>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[i % keyLength]) & 0xff;
        std::swap(s[i], s[j]);
    }
    for (int n = 0, i = 0, j = 0; n < length; ++n) {
        i = (i + 1) & 0xff;
        j = (j + s[i]) & 0xff;
        std::swap(s[i], s[j]);
        data[n] ^= s[(s[i] + s[j]) & 0xff];
    }
}

namespace {

MdbHandle* H(void* h) { return static_cast<MdbHandle*>(h); }



bool statFile(const QString& path, quint64& device, quint64& inode)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    device = quint64(st.st_dev);
    inode = quint64(st.st_ino);
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// JetFile

QString JetFile::storedPassword(const QByteArray& headerPage)
{
    if (headerPage.size() < 0x18 + 128)
        return QString();
    const int version = static_cast<unsigned char>(headerPage[0x14]);
    if (version > MDB_VER_JET4) // ACE files keep their password in an encryption header instead
        return QString();
    QByteArray h = headerPage.left(0x18 + 128);
    auto* bytes = reinterpret_cast<unsigned char*>(h.data());
    // The header is masked with an RC4 stream of a fixed key.
    static const unsigned char key[4] = {0xc7, 0xda, 0x39, 0x6b};
    rc4(key, 4, bytes + 0x18, version == MDB_VER_JET3 ? 126 : 128);
    const int size = version == MDB_VER_JET3 ? 20 : 40;
    QByteArray pw(reinterpret_cast<const char*>(bytes + 0x42), size);
    if (version != MDB_VER_JET3) {
        // Jet 4 masks it again with the integer part of the creation date.
        double created = 0;
        std::memcpy(&created, bytes + 0x72, sizeof created);
        qint32 days = (created != created || created > 2147483647.0 || created < -2147483648.0) ? 0 : qint32(created);
        const unsigned char mask[4] = {static_cast<unsigned char>(days & 0xff), static_cast<unsigned char>((days >> 8) & 0xff),
                                       static_cast<unsigned char>((days >> 16) & 0xff), static_cast<unsigned char>((days >> 24) & 0xff)};
        for (int i = 0; i < size; ++i)
            pw[i] = char(pw[i] ^ mask[i % 4]);
    }
    if (version == MDB_VER_JET3) {
        const int end = pw.indexOf('\0');
        return QString::fromLatin1(end < 0 ? pw : pw.left(end));
    }
    QString text;
    for (int i = 0; i + 1 < size; i += 2) {
        const char16_t c = char16_t(static_cast<unsigned char>(pw[i]) | (static_cast<unsigned char>(pw[i + 1]) << 8));
        if (c == 0)
            break;
        text.append(QChar(c));
    }
    return text;
}

std::unique_ptr<JetFile> JetFile::open(const QString& path, const QString& password)
{
    QFile f(path);
    if (!f.exists())
        throw Failure(kEngineError, QStringLiteral("Could not find file '%1'.").arg(path));
    if (!f.open(QIODevice::ReadOnly))
        throw Failure(kEngineError, QStringLiteral("The file '%1' cannot be opened: %2").arg(path, f.errorString()));
    const QByteArray head = f.read(4096);
    f.close();
    const QByteArray signature = head.mid(4, 15);
    if (head.size() < 0x18 + 128 || (signature != "Standard Jet DB" && signature != "Standard ACE DB"))
        throw Failure(kEngineError, QStringLiteral("Unrecognized database format '%1'.").arg(path));
    const QString stored = storedPassword(head);
    if (!stored.isEmpty() && stored != password)
        throw Failure(kBadPassword, QStringLiteral("Not a valid password."));

    std::unique_ptr<JetFile> file(new JetFile);
    file->m_path = path;
    statFile(path, file->m_device, file->m_inode);
    MdbHandle* h = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    if (!h)
        throw Failure(kEngineError, QStringLiteral("Unrecognized database format '%1'.").arg(path));
    file->m_mdb = h;
    // Every read goes to the file: the station changes it underneath us.
    std::setvbuf(h->f->stream, nullptr, _IONBF, 0);
    mdb_stats_on(h);
    if (!mdb_read_catalog(h, MDB_TABLE))
        throw Failure(kEngineError, QStringLiteral("The database '%1' is damaged: its catalog cannot be read.").arg(path));
    file->m_codePage = h->f->code_page ? h->f->code_page : 1252;
    if (IS_JET3(h)) {
        const QByteArray name = "CP" + QByteArray::number(file->m_codePage);
        iconv_t cd = iconv_open("UTF-16LE", name.constData());
        if (cd == iconv_t(-1))
            cd = iconv_open("UTF-16LE", "CP1252");
        file->m_iconv = cd;
    }
    return file;
}

JetFile::~JetFile()
{
    if (m_iconv != reinterpret_cast<void*>(-1))
        iconv_close(static_cast<iconv_t>(m_iconv));
    if (m_mdb)
        mdb_close(H(m_mdb));
}

bool JetFile::isJet3() const { return IS_JET3(H(m_mdb)); }
int JetFile::pageSize() const { return int(H(m_mdb)->fmt->pg_size); }

QStringList JetFile::tableNames() const
{
    QStringList names;
    MdbHandle* h = H(m_mdb);
    for (guint i = 0; h->catalog && i < h->catalog->len; ++i) {
        auto* e = static_cast<MdbCatalogEntry*>(g_ptr_array_index(h->catalog, i));
        if (mdb_is_user_table(e))
            names << QString::fromUtf8(e->object_name);
    }
    return names;
}

QString JetFile::tableName(const QString& name) const
{
    MdbHandle* h = H(m_mdb);
    for (guint i = 0; h->catalog && i < h->catalog->len; ++i) {
        auto* e = static_cast<MdbCatalogEntry*>(g_ptr_array_index(h->catalog, i));
        const QString n = QString::fromUtf8(e->object_name);
        if (e->object_type == MDB_TABLE && n.compare(name, Qt::CaseInsensitive) == 0)
            return n;
    }
    return QString();
}

bool JetFile::hasTable(const QString& name) const { return !tableName(name).isEmpty(); }

quint64 JetFile::pagesRead() const
{
    MdbHandle* h = H(m_mdb);
    return h->stats ? h->stats->pg_reads : 0;
}

bool JetFile::replacedOnDisk() const
{
    quint64 device = 0, inode = 0;
    if (!statFile(m_path, device, inode))
        return true;
    return device != m_device || inode != m_inode;
}

qint64 JetFile::currentSize() const
{
    struct stat st {};
    if (::fstat(fileno(H(m_mdb)->f->stream), &st) != 0)
        return -1;
    return qint64(st.st_size);
}

bool JetFile::loadPage(quint32 page)
{
    MdbHandle* h = H(m_mdb);
    const qint64 size = h->fmt->pg_size;
    if ((qint64(page) + 1) * size > currentSize())
        return false;
    h->cur_pg = 0; // libmdb skips a read of the page it read last
    return mdb_read_pg(h, page) == size;
}

QString JetFile::decodeText(const unsigned char* bytes, int size) const
{
    if (size <= 0)
        return QStringLiteral("");
    if (!isJet3()) {
        auto utf16 = [](QString& out, const unsigned char* b, int n) {
            for (int i = 0; i + 1 < n; i += 2)
                out.append(QChar(char16_t(b[i] | (b[i + 1] << 8))));
        };
        QString out;
        out.reserve(size);
        if (size >= 2 && bytes[0] == 0xff && bytes[1] == 0xfe) {
            // Compressed: segments separated by a zero byte alternate
            // between one byte per character and two.
            bool compressed = true;
            int segment = 2;
            for (int i = 2; i <= size; ++i) {
                if (i == size || bytes[i] == 0) {
                    if (compressed) {
                        for (int k = segment; k < i; ++k)
                            out.append(QChar(char16_t(bytes[k])));
                    } else {
                        utf16(out, bytes + segment, i - segment);
                    }
                    compressed = !compressed;
                    segment = i + 1;
                }
            }
        } else {
            utf16(out, bytes, size);
        }
        return out;
    }
    // Jet 3: the file's single- or double-byte code page.
    auto cd = static_cast<iconv_t>(m_iconv);
    QByteArray out(size * 4 + 8, Qt::Uninitialized);
    char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes));
    size_t inLeft = size_t(size);
    char* o = out.data();
    size_t outLeft = size_t(out.size());
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &o, &outLeft) != size_t(-1))
            break;
        if (errno == E2BIG || outLeft < 2)
            break;
        // An undefined byte becomes '?', as the engine shows it.
        ++in;
        --inLeft;
        *o++ = '?';
        *o++ = 0;
        outLeft -= 2;
    }
    const int produced = int(o - out.data());
    QString text;
    for (int i = 0; i + 1 < produced; i += 2)
        text.append(QChar(char16_t(static_cast<unsigned char>(out[i]) | (static_cast<unsigned char>(out[i + 1]) << 8))));
    return text;
}

} // namespace tarn::jet
