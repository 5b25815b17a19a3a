#include "data/jet/JetFile.h"

#include "data/jet/JetErrors.h"
#include "data/jet/LittleEndian.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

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

constexpr int kHeaderMaskStart = 0x18;
constexpr int kCatalogPage = 2;
constexpr int kJet3 = 0;
constexpr int kJet4 = 1;
constexpr int kLatestAce = 6; // 2 to 6: the ACE versions
// The fixed RC4 key that masks the header's password area.
constexpr unsigned char kHeaderKey[4] = {0xc7, 0xda, 0x39, 0x6b};

const JetFile::Format kJet3Format{0x08, 12, 25, 31, 35, 39, 43, 8, 18, 1, 3, 14, 13, 16, 10};
const JetFile::Format kJet4Format{0x0c, 16, 45, 51, 55, 59, 63, 12, 25, 5, 7, 21, 15, 23, 12};

bool statFile(const QString& path, quint64& device, quint64& inode)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    device = quint64(st.st_dev);
    inode = quint64(st.st_ino);
    return true;
}

int headerMaskLength(int version) { return version == kJet3 ? 126 : 128; }

// The header page with its masked area unmasked.
QByteArray unmaskedHeader(const QByteArray& headerPage, int version)
{
    QByteArray h = headerPage.left(kHeaderMaskStart + 128);
    rc4(kHeaderKey, 4, reinterpret_cast<unsigned char*>(h.data()) + kHeaderMaskStart, headerMaskLength(version));
    return h;
}

} // namespace

// ---------------------------------------------------------------------------
// JetFile

QString JetFile::storedPassword(const QByteArray& headerPage)
{
    if (headerPage.size() < kHeaderMaskStart + 128)
        return QString();
    const int version = static_cast<unsigned char>(headerPage[0x14]);
    if (version > kJet4) // ACE files keep their password in an encryption header instead
        return QString();
    QByteArray h = unmaskedHeader(headerPage, version);
    const auto* bytes = reinterpret_cast<const unsigned char*>(h.constData());
    const int size = version == kJet3 ? 20 : 40;
    QByteArray pw(reinterpret_cast<const char*>(bytes + 0x42), size);
    if (version != kJet3) {
        // Jet 4 masks it again with the integer part of the creation date.
        double created = 0;
        std::memcpy(&created, bytes + 0x72, sizeof created);
        qint32 days = (created != created || created > 2147483647.0 || created < -2147483648.0) ? 0 : qint32(created);
        const unsigned char mask[4] = {static_cast<unsigned char>(days & 0xff), static_cast<unsigned char>((days >> 8) & 0xff),
                                       static_cast<unsigned char>((days >> 16) & 0xff), static_cast<unsigned char>((days >> 24) & 0xff)};
        for (int i = 0; i < size; ++i)
            pw[i] = char(pw[i] ^ mask[i % 4]);
    }
    if (version == kJet3) {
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

std::unique_ptr<JetFile> JetFile::open(const QString& path, const QString& password, int textCodePage)
{
    QFile f(path);
    if (!f.exists())
        throw Failure(kEngineError, QStringLiteral("Could not find file '%1'.").arg(path));
    if (!f.open(QIODevice::ReadOnly))
        throw Failure(kEngineError, QStringLiteral("The file '%1' cannot be opened: %2").arg(path, f.errorString()));
    const QByteArray head = f.read(4096);
    f.close();
    const QByteArray signature = head.mid(4, 15);
    if (head.size() < kHeaderMaskStart + 128 || (signature != "Standard Jet DB" && signature != "Standard ACE DB"))
        throw Failure(kEngineError, QStringLiteral("Unrecognized database format '%1'.").arg(path));
    const int version = static_cast<unsigned char>(head[0x14]);
    if (version > kLatestAce)
        throw Failure(kEngineError, QStringLiteral("Unrecognized database format '%1'.").arg(path));
    const QByteArray header = unmaskedHeader(head, version);
    const auto* h = reinterpret_cast<const unsigned char*>(header.constData());
    const quint32 encodingKey = le32(h + 0x3e);
    if (version > kJet4 && encodingKey != 0) {
        throw Failure(kEngineError, QStringLiteral("The database '%1' is encrypted in a way this program cannot read; "
                                                   "it is not damaged.")
                                        .arg(path));
    }
    const QString stored = storedPassword(head);
    if (!stored.isEmpty() && stored != password)
        throw Failure(kBadPassword, QStringLiteral("Not a valid password."));

    std::unique_ptr<JetFile> file(new JetFile);
    file->m_path = path;
    file->m_version = version;
    file->m_pageSize = version == kJet3 ? 2048 : 4096;
    file->m_format = version == kJet3 ? &kJet3Format : &kJet4Format;
    file->m_pageKey = encodingKey;
    statFile(path, file->m_device, file->m_inode);
    file->m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (file->m_fd < 0)
        throw Failure(kEngineError, QStringLiteral("The file '%1' cannot be opened: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));

    file->m_headerCodePage = le16(h + 0x3c);
    if (file->isJet3()) {
        // Texts in the code page asked for, else the header's, else the
        // engine's usual one.
        iconv_t cd = iconv_t(-1);
        for (int cp : {textCodePage, file->m_headerCodePage, 1252}) {
            if (cp <= 0)
                continue;
            cd = iconv_open("UTF-16LE", ("CP" + QByteArray::number(cp)).constData());
            if (cd != iconv_t(-1)) {
                file->m_codePage = cp;
                break;
            }
        }
        file->m_iconv = cd;
    } else {
        file->m_codePage = file->m_headerCodePage ? file->m_headerCodePage : 1252;
    }
    file->readCatalog();
    return file;
}

JetFile::~JetFile()
{
    if (m_iconv != reinterpret_cast<void*>(-1))
        iconv_close(static_cast<iconv_t>(m_iconv));
    if (m_fd >= 0)
        ::close(m_fd);
}

void JetFile::readCatalog()
{
    const auto damaged = [this] {
        return Failure(kEngineError, QStringLiteral("The database '%1' is damaged: its catalog cannot be read.").arg(m_path));
    };
    std::unique_ptr<JetTable> catalog;
    try {
        catalog.reset(new JetTable(*this, kCatalogPage, QStringLiteral("MSysObjects")));
    } catch (const Failure&) {
        throw damaged();
    }
    const int id = catalog->columnIndex(QStringLiteral("Id"));
    const int name = catalog->columnIndex(QStringLiteral("Name"));
    const int type = catalog->columnIndex(QStringLiteral("Type"));
    const int flags = catalog->columnIndex(QStringLiteral("Flags"));
    if (id < 0 || name < 0 || type < 0 || flags < 0)
        throw damaged();
    std::vector<CatalogEntry> entries;
    for (quint32 page : catalog->dataPages()) {
        const bool ok = catalog->readPage(page, {id, name, type, flags}, [&](const Row& r) {
            if (r[0].isNull() || r[1].isNull() || r[2].isNull())
                return;
            if ((r[2].toInt() & 0x7f) != 1) // tables only
                return;
            CatalogEntry e;
            e.name = r[1].toText();
            e.definitionPage = quint32(r[0].toInt()) & 0x00ffffff;
            e.userTable = !(quint32(r[3].isNull() ? 0 : r[3].toInt()) & 0x80000002u);
            entries.push_back(std::move(e));
        });
        if (!ok)
            throw damaged();
    }
    m_catalog = std::move(entries);
}

const JetFile::CatalogEntry* JetFile::findTable(const QString& name) const
{
    for (const CatalogEntry& e : m_catalog)
        if (e.name.compare(name, Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}

QStringList JetFile::tableNames() const
{
    QStringList names;
    for (const CatalogEntry& e : m_catalog)
        if (e.userTable)
            names << e.name;
    return names;
}

QString JetFile::tableName(const QString& name) const
{
    const CatalogEntry* e = findTable(name);
    return e ? e->name : QString();
}

bool JetFile::hasTable(const QString& name) const { return findTable(name) != nullptr; }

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
    if (::fstat(m_fd, &st) != 0)
        return -1;
    return qint64(st.st_size);
}

bool JetFile::readPage(quint32 page, std::vector<unsigned char>& out)
{
    out.resize(size_t(m_pageSize));
    const off_t at = off_t(page) * m_pageSize;
    ssize_t done = 0;
    while (done < m_pageSize) {
        const ssize_t n = ::pread(m_fd, out.data() + done, size_t(m_pageSize - done), at + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    ++m_pagesRead;
    if (m_pageKey && page != 0) {
        // An encoded Jet 3 / Jet 4 file: each page masked with RC4 keyed by
        // the encoding key and the page number.
        const quint32 key = m_pageKey ^ page;
        const unsigned char k[4] = {static_cast<unsigned char>(key & 0xff), static_cast<unsigned char>((key >> 8) & 0xff),
                                    static_cast<unsigned char>((key >> 16) & 0xff), static_cast<unsigned char>(key >> 24)};
        rc4(k, 4, out.data(), m_pageSize);
    }
    return true;
}

bool JetFile::readRowBytes(quint32 page, int row, std::vector<unsigned char>& out)
{
    std::vector<unsigned char> buffer;
    if (!readPage(page, buffer))
        return false;
    const unsigned char* p = buffer.data();
    const int rco = m_format->rowCountOffset;
    const int rows = le16(p + rco);
    if (row >= rows || rco + 2 + rows * 2 > m_pageSize)
        return false;
    const int start = le16(p + rco + 2 + row * 2) & 0x1fff;
    const int end = row == 0 ? m_pageSize : (le16(p + rco + row * 2) & 0x1fff);
    if (start < rco + 2 + rows * 2 || start > end || end > m_pageSize)
        return false;
    out.assign(p + start, p + end);
    return true;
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
    // Jet 3: a single- or double-byte code page.
    auto cd = static_cast<iconv_t>(m_iconv);
    if (cd == iconv_t(-1))
        return QString::fromLatin1(reinterpret_cast<const char*>(bytes), size);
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
        // An undefined byte (or a lead byte without its trail byte) becomes
        // '?', as the engine shows it.
        ++in;
        --inLeft;
        *o++ = '?';
        *o++ = 0;
        outLeft -= 2;
    }
    const int produced = int(o - out.data());
    return QString(reinterpret_cast<const QChar*>(out.constData()), produced / 2);
}

} // namespace tarn::jet
