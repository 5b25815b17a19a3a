// Damaged, cut-off and password-protected copies of the real files: a
// Failure with a description, never a crash or invented rows.
#include "data/jet/JetErrors.h"
#include "data/jet/JetStationStore.h"
#include "data/jet/tests/JetTestSupport.h"
#include "data/tests/DataFixture.h"
#include "tests/JetStationFile.h"

#include <QDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sys/resource.h>

using namespace tarn;
using namespace tarn::jet;
using namespace tarn::jet::testing;

namespace {

// Writes a database password into a Jet file's header the way the engine
// stores it: the header masked with a fixed RC4 stream, and in Jet 4 the
// UCS-2 password masked again with the creation date's day number.
void setPassword(const QString& file, const QString& password)
{
    // 0x18 + 128 is 152 bytes: the plain start of the header plus the longest masked stretch.
    QByteArray h = readBytes(file, 0, 0x18 + 128);
    ASSERT_EQ(h.size(), 0x18 + 128) << "no Jet header in " << file.toStdString();
    auto* b = reinterpret_cast<unsigned char*>(h.data());
    // The byte at 0x14 is 0 in a Jet 3 file, whose masked part is two bytes shorter than that of
    // Jet 4.
    const bool jet3 = b[0x14] == 0;
    const int masked = jet3 ? 126 : 128;
    static const unsigned char key[4] = {0xc7, 0xda, 0x39, 0x6b};
    // RC4 is an XOR stream, so this first call unmasks the header and the same call at the end
    // masks it again. The password and the creation date both lie inside the masked range, so
    // neither can be handled before it.
    rc4(key, 4, b + 0x18, masked);
    // The field has room for 20 characters, one byte each in Jet 3 and two in Jet 4; the password
    // must fit, and the rest stays zero.
    QByteArray pw(jet3 ? 20 : 40, '\0');
    for (qsizetype i = 0; i < password.size(); ++i) {
        if (jet3) {
            pw[i] = char(password[i].unicode());
        } else {
            pw[2 * i] = char(password[i].unicode() & 0xff);
            pw[2 * i + 1] = char(password[i].unicode() >> 8);
        }
    }
    if (!jet3) {
        // The creation date is a double at 0x72, past the 40-byte password field that ends at
        // 0x6a; the cast drops the time of day. The day number's four bytes repeat over the
        // password, lowest first: day 44532 is 0xADF4, so 'k' (6b 00) becomes 9f ad, and the zero
        // padding is masked as well.
        double created;
        std::memcpy(&created, b + 0x72, 8);
        const qint32 days = qint32(created);
        for (int i = 0; i < pw.size(); ++i)
            pw[i] = char(pw[i] ^ ((days >> (8 * (i % 4))) & 0xff));
    }
    std::memcpy(b + 0x42, pw.constData(), size_t(pw.size()));
    rc4(key, 4, b + 0x18, masked);
    overwrite(file, 0, h);
}

} // namespace

TEST(JetDamage, CutOffCopiesFailOrReadOnlyWhatIsThere)
{
    QTemporaryDir dir;
    for (const QString& name : {QStringLiteral("nwind.mdb"), QStringLiteral("DateTestDatabase.mdb")}) {
        const QString source = testDataFile(name);
        const qint64 size = QFileInfo(source).size();
        // The lengths end inside the header, on a page boundary, inside a later page, and a little
        // over 4096 bytes short of the end. A copy may fail at opening, fail at single tables or
        // read in full; each outcome is accepted on its own terms below.
        for (qint64 cut : {qint64(100), qint64(2048), qint64(4096), qint64(4096 * 5 + 100), size / 3, size / 2, size - 4096 - 7}) {
            SCOPED_TRACE((name + QStringLiteral(" cut at %1").arg(cut)).toStdString());
            const QString copy = copyInto(dir, source, QStringLiteral("cut.mdb"));
            QFile f(copy);
            ASSERT_TRUE(f.resize(cut));
            try {
                auto file = JetFile::open(copy, QString());
                for (const QString& table : file->tableNames()) {
                    try {
                        const auto rows = readAll(*file, table);
                        // What is read whole is read right.
                        const auto full = readAll(*JetFile::open(source, QString()), table);
                        // Only row counts are compared: a table that reads without a Failure must
                        // not have lost rows to the cut.
                        EXPECT_EQ(rows.size(), full.size());
                    } catch (const Failure& failure) {
                        EXPECT_FALSE(failure.description().isEmpty());
                    }
                }
            } catch (const Failure& failure) {
                EXPECT_FALSE(failure.description().isEmpty());
            }
        }
    }
}

TEST(JetDamage, ADamagedDataPageFailsTheScanWithADescription)
{
    QTemporaryDir dir;
    const QString copy = copyInto(dir, testDataFile(QStringLiteral("nwind.mdb")), QStringLiteral("damaged.mdb"));
    quint32 page = 0;
    int pageSize = 0;
    {
        auto file = JetFile::open(copy, QString());
        pageSize = file->pageSize();
        JetTable customers(*file, QStringLiteral("Customers"));
        // The third data page, so the scan meets two intact pages before the damaged one. The
        // inner scope closes the reader before the bytes change.
        page = customers.dataPages()[2];
    }
    struct Case {
        const char* name;
        qint64 offset;
        QByteArray bytes;
    };
    // Offsets are within the page. The bytes ff 1f read as 0x1fff, 8191, past the end of a
    // 2048-byte Jet 3 page, and neither of the two top flag bits is set, so the row counts as
    // live; twenty of them cover the start of the row directory at byte 10.
    const std::vector<Case> cases{
        {"page type", 0, QByteArray(1, '\x05')},
        {"owner", 4, QByteArray(4, '\x11')},
        {"live rows pointing outside the page", 10, QByteArray("\xff\x1f", 2).repeated(20)},
        {"all zero", 0, QByteArray(pageSize, '\0')},
    };
    const QByteArray original = readBytes(copy, qint64(page) * pageSize, pageSize);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the page back first, so the damage of the previous case does not add to this one.
        overwrite(copy, qint64(page) * pageSize, original);
        overwrite(copy, qint64(page) * pageSize + c.offset, c.bytes);
        auto file = JetFile::open(copy, QString());
        try {
            readAll(*file, QStringLiteral("Customers"));
            FAIL() << "a damaged page must not read as rows";
        } catch (const Failure& f) {
            EXPECT_EQ(f.number(), kEngineError);
            EXPECT_TRUE(f.description().contains(QStringLiteral("Page %1 of table 'Customers'").arg(page))) << f.description().toStdString();
        }
        // Other tables still read.
        EXPECT_EQ(readAll(*file, QStringLiteral("Shippers")).size(), 3u);
    }
}

// The two files take the Jet 3 and the Jet 4 branch of setPassword. The wrong passwords are an
// empty one, one in another case and a prefix, so a comparison that folds case or stops early
// would be caught.
TEST(JetDamage, APasswordInTheFileMustBeGiven)
{
    QTemporaryDir dir;
    for (const QString& name : {QStringLiteral("nwind.mdb"), QStringLiteral("DateTestDatabase.mdb")}) {
        SCOPED_TRACE(name.toStdString());
        const QString copy = copyInto(dir, testDataFile(name), name);
        ASSERT_NO_FATAL_FAILURE(setPassword(copy, QStringLiteral("kelp947")));
        EXPECT_EQ(JetFile::storedPassword(readBytes(copy, 0, 4096)), QStringLiteral("kelp947"));
        for (const QString& wrong : {QString(), QStringLiteral("KELP947"), QStringLiteral("kelp94")}) {
            try {
                JetFile::open(copy, wrong);
                FAIL() << "opened with " << wrong.toStdString();
            } catch (const Failure& f) {
                EXPECT_EQ(f.number(), kBadPassword);
                EXPECT_EQ(f.description(), QStringLiteral("Not a valid password."));
            }
        }
        auto file = JetFile::open(copy, QStringLiteral("kelp947"));
        EXPECT_FALSE(file->tableNames().isEmpty());
    }
}

// What reading the damaged copies below may add to the peak memory of the
// process; the address sanitizer keeps up to 256 MB of freed memory aside.
#if defined(__SANITIZE_ADDRESS__)
#define TARN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARN_ASAN 1
#endif
#endif
#ifdef TARN_ASAN
constexpr long kMemoryAllowanceKb = 640 * 1024;
#else
constexpr long kMemoryAllowanceKb = 256 * 1024;
#endif

// Random damage to the catalog (its definition page and its data pages):
// opening and reading every table either works or fails with a
// description, no page chain is followed round (each table reads no more
// than the whole file once), and memory stays bounded. How long a
// copy takes is measured by stall_bench.
TEST(JetDamage, RandomDamageToTheCatalogFailsWithBoundedWork)
{
    QTemporaryDir dir;
    // A fixed seed and plain remainders, rather than a standard distribution, give the same damage
    // on every run, so a reported mutation number can be reproduced.
    std::mt19937 random(20261214);
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is a high-water mark that does not fall, so only growth beyond the peak of earlier
    // work shows at the end.
    const long peakBefore = usage.ru_maxrss; // KB
    double mostReadPerTable = 0;             // pages read per table, in file lengths
    int opened = 0, failed = 0;
    for (const QString& name : {QStringLiteral("nwind.mdb"), QStringLiteral("DateTestDatabase.mdb")}) {
        SCOPED_TRACE(name.toStdString());
        const QString copy = copyInto(dir, testDataFile(name), QStringLiteral("mutated.mdb"));
        const QByteArray whole = readBytes(copy, 0, QFileInfo(copy).size());
        ASSERT_FALSE(whole.isEmpty());
        const int pageSize = whole[0x14] == 0 ? 2048 : 4096;
        // The catalog's pages: its definition (page 2) and the data pages
        // that definition owns.
        std::vector<int> catalog{2};
        for (int page = 3; qint64(page + 1) * pageSize <= whole.size(); ++page) {
            const auto* p = reinterpret_cast<const unsigned char*>(whole.constData()) + qint64(page) * pageSize;
            // A data page has type byte 1 and its owner's page number in bytes 4 to 7, lowest
            // first; owner 2 is the catalog.
            if (p[0] == 0x01 && p[4] == 2 && p[5] == 0 && p[6] == 0 && p[7] == 0)
                catalog.push_back(page);
        }
        ASSERT_GE(catalog.size(), 2u);
        for (int mutation = 0; mutation < 150; ++mutation) {
            const int page = catalog[random() % catalog.size()];
            QByteArray bytes = whole.mid(qint64(page) * pageSize, pageSize);
            const int edits = 1 + int(random() % 8);
            for (int e = 0; e < edits; ++e) {
                // Leaves room for the longest edit, so that no replacement makes the page longer:
                // on a 2048-byte page the largest start is 2043, and four bytes from there end at
                // 2046.
                const int at = int(random() % quint32(pageSize - 4));
                switch (random() % 4) {
                case 0: bytes[at] = char(random() & 0xff); break;                           // any byte
                case 1: bytes[at] = char(bytes[at] ^ (1 << (random() % 8))); break;         // one bit
                case 2: bytes.replace(at, 2, QByteArray("\xff\xff", 2)); break;             // a count or offset at its largest
                default: bytes.replace(at, 4, QByteArray(4, char(random() & 0xff))); break; // a page number
                }
            }
            overwrite(copy, qint64(page) * pageSize, bytes);
            const double filePages = double(whole.size() / pageSize);
            try {
                auto file = JetFile::open(copy, QString());
                // Counted before the table list is read, so a copy that fails there counts both as
                // opened and as refused.
                ++opened;
                const QStringList tables = file->tableNames();
                for (const QString& table : tables) {
                    try {
                        readAll(*file, table);
                    } catch (const Failure& f) {
                        EXPECT_FALSE(f.description().isEmpty());
                    }
                }
                // The one added to the table count is the catalog's own share, and it keeps the
                // divisor above zero when no table is listed. With 9 tables in a file of 500
                // pages, up to 5000 page reads pass.
                const double perTable = double(file->pagesRead()) / filePages / double(tables.size() + 1);
                mostReadPerTable = std::max(mostReadPerTable, perTable);
                EXPECT_LE(perTable, 1.0) << "mutation " << mutation << " of page " << page << ": "
                                         << file->pagesRead() << " pages read";
            } catch (const Failure& f) {
                ++failed;
                EXPECT_FALSE(f.description().isEmpty());
            }
            // Undone whether or not the copy opened, so each mutation starts from the intact file.
            overwrite(copy, qint64(page) * pageSize, whole.mid(qint64(page) * pageSize, pageSize));
        }
    }
    getrusage(RUSAGE_SELF, &usage);
    EXPECT_LT(usage.ru_maxrss - peakBefore, kMemoryAllowanceKb) << "peak memory grew by " << (usage.ru_maxrss - peakBefore) << " KB";
    // Both outcomes must occur, or the damage was too mild or too harsh to exercise both paths.
    EXPECT_GT(opened, 0);
    EXPECT_GT(failed, 0);
    std::printf("catalog mutations: %d opened, %d refused, at most %.3f file lengths read per table\n", opened, failed,
                mostReadPerTable);
}

TEST(JetDamage, AnAceFileEncryptedWithTheNewerMethodsIsReportedAsEncrypted)
{
    QTemporaryDir dir;
    const QString copy = copyInto(dir, testDataFile(QStringLiteral("DateTestDatabase.mdb")), QStringLiteral("ace.accdb"));
    makeAce(copy);
    // Shows that the ACE copy reads before the header edit, so the refusal below comes from the
    // changed byte.
    EXPECT_EQ(readAll(*JetFile::open(copy, QString()), QStringLiteral("DateTest")).size(), 6u) << "an ACE file without encryption reads";

    ASSERT_NO_FATAL_FAILURE(editHeader(copy, [](unsigned char* h) { h[0x3e] = 0x5a; }));
    try {
        // Even with a password given, the refusal must be kEngineError and not kBadPassword, so
        // that a user is not sent looking for another password.
        JetFile::open(copy, QStringLiteral("kelp947"));
        FAIL() << "an encrypted file opened";
    } catch (const Failure& f) {
        EXPECT_EQ(f.number(), kEngineError);
        EXPECT_EQ(f.description(), QStringLiteral("The database '%1' is encrypted in a way this program cannot read; it is not damaged.").arg(copy));
    }
}

// A station's Jet file protected with a password is opened with the
// database password setting as it stands when the file is opened: with the
// wrong one the profile is unusable, and once the setting is right the
// next tick opens it.
TEST(JetDamage, AProtectedStationIsOpenedWithThePasswordSetting)
{
    tarn::testing::DataFixture f;
    QTemporaryDir masks;
    setJetLocalMaskFolder(masks.path());
    const QString source = f.station(QStringLiteral("source"), tarn::testing::withEvents(5));
    const QString folder = f.root.filePath(QStringLiteral("stations/jet"));
    QDir().mkpath(folder);
    const QString file = folder + QStringLiteral("/brandvale.mdb");
    tarn::testing::writeJetStation(source + QStringLiteral("/brandvale.mdb"), file);
    ASSERT_NO_FATAL_FAILURE(setPassword(file, QStringLiteral("tide31")));
    f.addProfile(QStringLiteral("Jet"), folder);
    f.useProfile(1);
    f.start();
    f.tick();
    EXPECT_FALSE(f.db().connected(1)) << "opened with the shipped password";
    f.setSetting(QStringLiteral("Settings"), QStringLiteral("DatabasePassword"), QStringLiteral("tide31"));
    f.tick();
    EXPECT_TRUE(f.db().connected(1));
    EXPECT_EQ(f.db().NumberofEvents(1), 5);
    f.server.reset();
    setJetLocalMaskFolder(QString());
}
