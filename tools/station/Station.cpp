/*
 * Builds a station folder on disk and appends events to its SQLite database. Creation writes the
 * configuration and style sheets first, then replaces the database and fills it in one
 * transaction, with or without a generated history. Later appends open the existing database. Both
 * paths share one INSERT text, so a change to the event columns must keep its seven parameters in
 * step with two sets of binds. Times are stored as local wall-clock text, with the hundredths of a
 * second in a column of their own. Failures leave as exceptions.
 */
#include "tools/station/Station.h"

#include "tools/station/EventCatalog.h"
#include "tools/station/EventGenerator.h"
#include "tools/station/Installation.h"
#include "tools/station/SqliteDb.h"
#include "tools/station/StyleSheets.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>

namespace tarn::station {

namespace {

// How long a connection opened here waits for another connection's lock before SQLite gives up and
// reports busy.
constexpr int BusyTimeoutMs = 5000;

// EventDate holds fixed-width, zero-padded text, so comparing strings compares times and the index
// serves date ranges. Settings gets its one row here, which is why setCommunication can update
// without a WHERE clause or an insert.
const char* const Schema = R"(
CREATE TABLE BVEvent (
  BVEventID INTEGER PRIMARY KEY AUTOINCREMENT,
  RackID INTEGER NOT NULL,
  CardID INTEGER NOT NULL,
  EventCode TEXT NOT NULL,
  ZoneNumber INTEGER NULL,
  EventDate TEXT NOT NULL,
  HundredthSecond INTEGER NOT NULL DEFAULT 0,
  SparkCount INTEGER NOT NULL DEFAULT 0);
CREATE INDEX BVEventEventDate ON BVEvent (EventDate);
CREATE TABLE EventCodes (EventCodeID TEXT PRIMARY KEY, Description TEXT, EventCodeGroupID INTEGER);
CREATE TABLE EventCodesCH (EventCodeID TEXT, Description TEXT);
CREATE TABLE EventCodeGroups (EventCodeGroupID INTEGER, Description TEXT);
CREATE TABLE EventMask (EventCodeID TEXT, included INTEGER);
CREATE TABLE Settings (Communication INTEGER, MaskingEnabled INTEGER);
INSERT INTO Settings (Communication, MaskingEnabled) VALUES (1, 0);
)";

const char* const InsertEvent = "INSERT INTO BVEvent (RackID, CardID, EventCode, ZoneNumber, EventDate, HundredthSecond, SparkCount)"
                                " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";

// Local wall-clock time as seconds counted from 1970-01-01 00:00 as if
// there were no time zone: a long history is stamped by adding seconds and
// formatting, which is much faster than going through QDateTime per row.
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    // The year is taken to begin in March, which puts the leap day at its very end. January and
    // February therefore count to the year before.
    y -= m <= 2;
    // Integer division rounds toward zero, so a negative year is shifted first to get the floor.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // With March as month 0, (153 * month + 2) / 5 is the number of days before a month: 31 for
    // April, 61 for May.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 moves day 0 to 1970-01-01. That date becomes year 1969, era 4, day 135080 of the era,
    // and 4 * 146097 + 135080 - 719468 is 0.
    return era * 146097 + qint64(doe) - 719468;
}

void civilFromDays(qint64 z, qint64& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // Takes out the leap days before dividing by 365. The last day of an era, 146096, gives 146096
    // - 100 + 4 - 1 = 145999 and so year 399; without the last term it would come out as 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February go back to the following calendar year, undoing the shift made in
    // daysFromCivil.
    y = qint64(yoe) + era * 400 + (m <= 2);
}

qint64 wallSeconds(const QDateTime& dt)
{
    const QDate date = dt.date();
    return daysFromCivil(date.year(), unsigned(date.month()), unsigned(date.day())) * 86400
        + dt.time().msecsSinceStartOfDay() / 1000;
}

// "YYYY-MM-DD HH:MM:SS" into `out` (19 characters and a zero, room for 32).
void formatWall(qint64 seconds, char* out)
{
    // Rounds down for times before 1970 too, so that the rest stays within 0 to 86399: -1 is day
    // -1 with rest 86399, or 23:59:59.
    const qint64 days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    const qint64 rest = seconds - days * 86400;
    qint64 y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    std::snprintf(out, 32, "%04d-%02u-%02u %02d:%02d:%02d", int(y), m, d, int(rest / 3600), int(rest / 60 % 60), int(rest % 60));
}

void insertCatalog(SqliteDb& db, bool chinese)
{
    SqliteStatement group(db, "INSERT INTO EventCodeGroups (EventCodeGroupID, Description) VALUES (?1, ?2)");
    for (const CodeGroup& g : codeGroups()) {
        group.bind(1, g.id);
        group.bind(2, QString::fromUtf8(g.description));
        group.run();
    }
    SqliteStatement code(db, "INSERT INTO EventCodes (EventCodeID, Description, EventCodeGroupID) VALUES (?1, ?2, ?3)");
    SqliteStatement ch(db, "INSERT INTO EventCodesCH (EventCodeID, Description) VALUES (?1, ?2)");
    SqliteStatement mask(db, "INSERT INTO EventMask (EventCodeID, included) VALUES (?1, ?2)");
    for (const EventCodeInfo& c : eventCodes()) {
        const QString id = QString::fromLatin1(c.code);
        code.bind(1, id);
        code.bind(2, QString::fromUtf8(c.description));
        code.bind(3, c.group);
        code.run();
        // An English station gets Chinese rows just for the codes marked for it, so its
        // EventCodesCH table can be shorter than EventCodes.
        if (chinese || c.chineseOnEnglishSite) {
            ch.bind(1, id);
            ch.bind(2, QString::fromUtf8(c.chinese));
            ch.run();
        }
        mask.bind(1, id);
        mask.bind(2, c.masked ? 1 : 0);
        mask.run();
    }
}

void insertHistory(SqliteDb& db, const CreateOptions& o)
{
    const int events = o.events;
    // More events are packed closer together: up to 432 events keep a gap of 600, 1000 events get
    // 259, and from 259200 on it stays at 1. The inner max avoids dividing by zero for an empty
    // history.
    const int meanGap = std::clamp(259200 / std::max(events, 1), 1, 600);
    qint64 start;
    if (o.firstEvent.isValid()) {
        start = wallSeconds(o.firstEvent);
    } else {
        // Run the stream once to learn its length, so that it ends now.
        EventGenerator probe(o.zones, o.seed, meanGap);
        qint64 last = 0;
        for (int i = 0; i < events; ++i)
            last = probe.next().time;
        // Generated times are in hundredths of a second from the start. The extra second puts the
        // last event one second before now.
        start = wallSeconds(QDateTime::currentDateTime()) - last / 100 - 1;
    }
    // Must get the same arguments as the probe, or the measured length would not fit this
    // sequence.
    EventGenerator generator(o.zones, o.seed, meanGap);
    SqliteStatement insert(db, InsertEvent);
    char date[32];
    for (int i = 0; i < events; ++i) {
        const GeneratedEvent e = generator.next();
        insert.bind(1, e.rack);
        insert.bind(2, e.card);
        insert.bind(3, e.code, 2);
        if (e.zone > 0)
            insert.bind(4, e.zone);
        else
            insert.bindNull(4);
        // A time of 12345 becomes start plus 123 seconds here and 45 in the HundredthSecond
        // column.
        formatWall(start + e.time / 100, date);
        insert.bind(5, date, 19);
        insert.bind(6, e.time % 100);
        insert.bind(7, e.sparks);
        insert.run();
    }
}

QString normalizedCode(const QString& code)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{2}$"));
    if (!hex.match(code).hasMatch())
        throw std::runtime_error("an event code is two hexadecimal digits, not \"" + code.toStdString() + "\"");
    return code.toUpper();
}

// One event in its own short transaction.
qint64 insertOne(SqliteDb& db, SqliteStatement& insert, const NewEvent& e)
{
    const QString code = normalizedCode(e.code);
    if (e.zone && (*e.zone < 1 || *e.zone > 96))
        throw std::runtime_error("a zone is a number from 1 to 96");
    const QDateTime when = e.when.isValid() ? e.when : QDateTime::currentDateTime();
    // Takes the write lock at once, so a busy database shows up here and not halfway through the
    // insert.
    db.exec("BEGIN IMMEDIATE");
    try {
        insert.bind(1, e.zone ? rackOfZone(*e.zone) : e.rack);
        insert.bind(2, e.zone ? cardOfZone(*e.zone) : e.card);
        insert.bind(3, code);
        if (e.zone)
            insert.bind(4, *e.zone);
        else
            insert.bindNull(4);
        insert.bind(5, when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        insert.bind(6, std::clamp(e.hundredths, 0, 99));
        insert.bind(7, e.sparks);
        insert.run();
        // Read on the same connection and before anything else is inserted, since SQLite keeps the
        // last row id per connection.
        const qint64 id = sqlite3_last_insert_rowid(db.handle());
        db.exec("COMMIT");
        return id;
    } catch (...) {
        // Calls SQLite directly and ignores the result, so that the exception being handled is the
        // one the caller sees.
        sqlite3_exec(db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void writeFile(const QString& path, const QByteArray& content)
{
    // QSaveFile writes to a temporary file and moves it into place on commit, so a failed write
    // leaves the previous file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        throw std::runtime_error(("cannot write " + path + ": " + file.errorString()).toStdString());
}

} // namespace

QString databaseFile(const QString& dir)
{
    return QDir(dir).filePath(QStringLiteral("brandvale.mdb"));
}

QString configurationFile(const QString& dir)
{
    return QDir(dir).filePath(QStringLiteral("TarnConfig.xml"));
}

QString customerText(const CreateOptions& o)
{
    // A given text replaces name and location together, so it should carry its own plus sign
    // between them.
    if (!o.customer.isEmpty())
        return o.customer;
    return QString::fromUtf8(DefaultCustomerName) + QLatin1Char('+')
        + QString::fromUtf8(o.chinese ? DefaultChineseLocation : DefaultLocation);
}

void createStation(const QString& dir, const CreateOptions& o)
{
    // The options are checked before anything on disk is touched.
    if (o.zones < 0 || o.zones > 96)
        throw std::runtime_error("a station has 0 to 96 zones");
    if (o.events < 0)
        throw std::runtime_error("the number of events cannot be negative");
    if (!QDir().mkpath(dir))
        throw std::runtime_error("cannot create the folder " + dir.toStdString());

    writeConfiguration(configurationFile(dir), buildInstallation(o));
    for (const StyleSheet& sheet : styleSheets())
        writeFile(QDir(dir).filePath(sheet.fileName), sheet.content);

    const QString file = databaseFile(dir);
    // A journal left beside the old database has to go as well, because SQLite could take it for
    // an interrupted transaction of the new file and roll it back into it.
    for (const QString& old : {file, file + QStringLiteral("-journal")}) {
        if (QFile::exists(old) && !QFile::remove(old))
            throw std::runtime_error("cannot replace " + old.toStdString());
    }
    SqliteDb db(file, true, BusyTimeoutMs);
    // SQLite does not change the journal mode inside a transaction, so this comes before BEGIN.
    db.exec("PRAGMA journal_mode=DELETE");
    // One transaction for schema, catalog and history spares a disk sync per row, and nothing is
    // committed if a step throws.
    db.exec("BEGIN");
    db.exec(Schema);
    insertCatalog(db, o.chinese);
    if (!o.empty)
        insertHistory(db, o);
    db.exec("COMMIT");
}

qint64 appendEvent(const QString& dir, const NewEvent& e)
{
    SqliteDb db(databaseFile(dir), false, BusyTimeoutMs);
    SqliteStatement insert(db, InsertEvent);
    return insertOne(db, insert, e);
}

RandomEvents::RandomEvents(const QString& dir, quint32 seed)
{
    // Events go to the zone numbers the configuration knows (gaps included).
    const QString config = configurationFile(dir);
    const QList<int> zones = readConfiguredZones(config);
    // The last configured number serves as the zone count. A configuration without zones gives 0,
    // while a folder with no configuration file falls back to 24.
    const int zoneCount = zones.isEmpty() ? (QFile::exists(config) ? 0 : 24) : zones.last();
    m_generator = std::make_unique<EventGenerator>(zoneCount, seed, 60);
}

// Defined here, where EventGenerator is a complete type, as the unique_ptr needs for deleting it.
RandomEvents::~RandomEvents() = default;

NewEvent RandomEvents::next()
{
    const GeneratedEvent g = m_generator->next();
    NewEvent e;
    e.code = QString::fromLatin1(g.code);
    if (g.zone > 0)
        e.zone = g.zone;
    e.rack = g.rack;
    e.card = g.card;
    e.sparks = g.sparks;
    return e;
}

std::vector<qint64> appendRandom(const QString& dir, int count, quint32 seed)
{
    RandomEvents events(dir, seed);
    SqliteDb db(databaseFile(dir), false, BusyTimeoutMs);
    SqliteStatement insert(db, InsertEvent);
    std::vector<qint64> ids;
    // A negative count would turn into a huge size_t, so it is raised to 0; the loop then adds
    // nothing.
    ids.reserve(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        NewEvent e = events.next();
        e.when = QDateTime::currentDateTime();
        e.hundredths = e.when.time().msec() / 10;
        ids.push_back(insertOne(db, insert, e));
    }
    return ids;
}

DatabaseLock::DatabaseLock(const QString& dir)
{
    SqliteDb db(databaseFile(dir), false, BusyTimeoutMs);
    db.exec("BEGIN EXCLUSIVE");
    // Takes the handle over from db only once the lock is held. If BEGIN EXCLUSIVE throws, the
    // handle still belongs to db.
    m_db = db.release();
}

DatabaseLock::~DatabaseLock()
{
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(m_db);
}

void setCommunication(const QString& dir, bool on)
{
    SqliteDb db(databaseFile(dir), false, BusyTimeoutMs);
    SqliteStatement update(db, "UPDATE Settings SET Communication = ?1");
    update.bind(1, on ? 1 : 0);
    update.run();
}

} // namespace tarn::station
