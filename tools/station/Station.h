#pragma once
// The demo and test station: creates a station folder (event database,
// configuration file and its four style sheets) and writes events into it
// the way a station's monitoring computer does. Not part of the program.
#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;

namespace tarn::station {

inline constexpr const char* DefaultCustomerName = "Ashgrove Timber Mill";
inline constexpr const char* DefaultLocation = "Portland, Oregon";
inline constexpr const char* DefaultChineseLocation = "Shenzhen, China";

struct CreateOptions {
    int events = 0;       // history length (ignored when `empty`)
    int zones = 24;       // zone numbers 1..zones exist (0..96)
    QString customer;     // empty: the default customer text
    bool chinese = false; // Chinese customer location, plain configuration texts
    bool empty = false;   // no events at all
    quint32 seed = 1;     // the same seed makes the same station
    QDateTime firstEvent; // invalid: the history ends about now
};

// Creates (or replaces) the station in `dir`, making the folder if needed.
// Throws std::runtime_error.
void createStation(const QString& dir, const CreateOptions& o);

struct NewEvent {
    QString code;            // two hex digits; stored upper-case
    std::optional<int> zone; // 1..96; none for an event of a card as a whole
    int rack = 0;            // used when no zone is given
    int card = 1;
    int sparks = 0;
    QDateTime when; // invalid: now
    int hundredths = 0;
};

// Appends one event in its own short transaction and returns its BVEventID.
// With a zone, rack and card are those of the zone. Waits a few seconds for
// a busy database, then throws std::runtime_error.
qint64 appendEvent(const QString& dir, const NewEvent& e);

// Appends `count` events of a realistic mix, stamped now; ids ascending.
std::vector<qint64> appendRandom(const QString& dir, int count, quint32 seed);

class EventGenerator;

// The realistic mix one event at a time, for a station that keeps running:
// an alarm is followed some events later by its clear and restore, a flow
// switch turned on by its turning off, a trouble by its restore. Events
// carry no time (`when` invalid: stamped when appended).
class RandomEvents {
public:
    RandomEvents(const QString& dir, quint32 seed);
    ~RandomEvents();
    NewEvent next();

private:
    std::unique_ptr<EventGenerator> m_generator;
};

// Holds brandvale.mdb exclusively locked until destroyed: no other
// connection can read or write it meanwhile.
class DatabaseLock {
public:
    explicit DatabaseLock(const QString& dir);
    ~DatabaseLock();
    DatabaseLock(const DatabaseLock&) = delete;
    DatabaseLock& operator=(const DatabaseLock&) = delete;

private:
    sqlite3* m_db = nullptr;
};

// The station's communication flag (Settings.Communication).
void setCommunication(const QString& dir, bool on);

// "<dir>/brandvale.mdb" and "<dir>/TarnConfig.xml".
QString databaseFile(const QString& dir);
QString configurationFile(const QString& dir);

// The customer text a station gets for these options.
QString customerText(const CreateOptions& o);

} // namespace tarn::station
