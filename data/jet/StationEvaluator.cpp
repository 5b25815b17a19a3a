/*
 * Answers the station's queries by scanning its tables through m_source and doing the filtering,
 * joining and sorting in memory. Event queries collect matching rows with eventRows, then sort
 * them and copy them into a RecordSet, with joinWithCodes adding the code's group where it is
 * wanted. Event codes are matched through codeKey, so upper and lower case do not matter. Finished
 * record sets are returned positioned on their first row. Single-value lookups throw Failure when
 * there is no row, and some also when the value is null.
 */
#include "data/jet/StationEvaluator.h"

#include "data/jet/JetErrors.h"

#include <QHash>
#include <algorithm>

namespace tarn::jet {

namespace {

// A cell into a record set column, converted as the column's type needs.
void put(RecordSet& rs, int column, const Cell& c)
{
    // A null writes nothing, leaving the column as addRow() made it. Dates travel as whole
    // seconds, so a DateTime cell is stored through setInt.
    switch (c.kind) {
    case Cell::Kind::Null: break;
    case Cell::Kind::Int:
    case Cell::Kind::Bool: rs.setInt(column, c.i); break;
    case Cell::Kind::Real: rs.setReal(column, c.r); break;
    case Cell::Kind::DateTime: rs.setInt(column, c.i); break;
    case Cell::Kind::Text:
        // Text meant for a date column is parsed first; if it is no readable date, the column
        // stays unset.
        if (rs.columnType(column) == ColumnType::DateTime) {
            if (auto s = dateSeconds(c))
                rs.setInt(column, *s);
        } else {
            rs.setText(column, c.text);
        }
        break;
    case Cell::Kind::Binary: rs.setText(column, c.toText()); break;
    }
}

// Used only as a sort key: an event without an id sorts as if its id were 0.
qint64 idOf(const Row& r) { return r[Id].isNull() ? 0 : r[Id].toInt(); }

// Ascending with nulls first, as the engine orders.
int compareCells(const Cell& a, const Cell& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    // If either side is text, both are compared as text, so "10" comes before "9"; otherwise they
    // compare by numeric value.
    if (a.kind == Cell::Kind::Text || b.kind == Cell::Kind::Text)
        return a.toText().compare(b.toText(), Qt::CaseInsensitive);
    const double x = a.toReal(), y = b.toReal();
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Follows SQL equality: a null equals nothing, not even another null. Comparing as doubles lets an
// integer 3 match a real 3.0.
bool equalNumbers(const Cell& a, const Cell& b)
{
    return !a.isNull() && !b.isNull() && a.toReal() == b.toReal();
}

const QString kEventCodes = QStringLiteral("EventCodes");

} // namespace

const QStringList& eventColumnNames()
{
    // The order is a contract: event rows are read by position through Id, Code, Date and the
    // like, and the same positions 0 to 7 are copied into the record set columns.
    static const QStringList names{QStringLiteral("BVEventID"), QStringLiteral("RackID"), QStringLiteral("CardID"),
                                   QStringLiteral("EventCode"), QStringLiteral("ZoneNumber"), QStringLiteral("EventDate"),
                                   QStringLiteral("HundredthSecond"), QStringLiteral("SparkCount")};
    return names;
}

// Case folding gives a key that hash sets and maps can use, so "a1" and "A1" land in the same
// entry. Both sides of a comparison must pass through it.
QString codeKey(const QString& code)
{
    return code.toCaseFolded();
}

// Gives the moment in seconds, or nothing for nulls, plain numbers and text that does not start
// with a valid date.
std::optional<qint64> dateSeconds(const Cell& c)
{
    if (c.kind == Cell::Kind::DateTime)
        return c.i;
    if (c.kind != Cell::Kind::Text)
        return std::nullopt;
    // "YYYY-MM-DD HH:MM:SS" (or "YYYY-MM-DDTHH:MM:SS"), the time optional.
    const QString& t = c.text;
    if (t.size() < 10 || t[4] != QLatin1Char('-') || t[7] != QLatin1Char('-'))
        return std::nullopt;
    bool ok1, ok2, ok3;
    const QDate d(t.mid(0, 4).toInt(&ok1), t.mid(5, 2).toInt(&ok2), t.mid(8, 2).toInt(&ok3));
    // QDate rejects impossible days, so "2024-02-30" gives no value even though its three parts
    // are numbers.
    if (!ok1 || !ok2 || !ok3 || !d.isValid())
        return std::nullopt;
    int h = 0, m = 0, s = 0;
    // The time is read only when the text is long enough to include seconds. "2024-03-05 14:30:15"
    // has 19 characters and yields 14, 30 and 15 from offsets 11, 14 and 17; a bare date means
    // midnight.
    if (t.size() >= 19) {
        h = t.mid(11, 2).toInt();
        m = t.mid(14, 2).toInt();
        s = t.mid(17, 2).toInt();
    }
    return naiveSeconds(QDateTime(d, QTime(h, m, s)));
}

// ---- BVEvent --------------------------------------------------------------

std::vector<Row> StationEvaluator::eventRows(const std::function<bool(const Row&)>& keep)
{
    // Rows stay in table order, and an empty keep function accepts all of them.
    std::vector<Row> rows;
    m_source.scan(QStringLiteral("BVEvent"), eventColumnNames(), [&](const Row& r) {
        if (!keep || keep(r))
            rows.push_back(r);
    });
    return rows;
}

std::optional<qint64> StationEvaluator::maxEventId()
{
    // Stays empty when the table has no rows or only null ids, which lets callers tell that apart
    // from a highest id of 0.
    std::optional<qint64> max;
    m_source.scan(QStringLiteral("BVEvent"), {QStringLiteral("BVEventID")}, [&](const Row& r) {
        if (!r[0].isNull() && (!max || r[0].toInt() > *max))
            max = r[0].toInt();
    });
    return max;
}

QDateTime StationEvaluator::earliestEventDate()
{
    // "order by EventDate asc": nulls come first, and the first row is read.
    bool any = false, nullDate = false;
    std::optional<qint64> earliest;
    m_source.scan(QStringLiteral("BVEvent"), {QStringLiteral("EventDate")}, [&](const Row& r) {
        any = true;
        // A date that cannot be read is treated like a null one.
        const auto s = dateSeconds(r[0]);
        if (!s)
            nullDate = true;
        else if (!earliest || *s < *earliest)
            earliest = s;
    });
    // Past this check at least one row was seen and every date was readable, so earliest holds a
    // value.
    if (!any || nullDate)
        throw Failure(err::NoCurrentRecord, noRecordText());
    return fromNaiveSeconds(*earliest);
}

// The lower bound is exclusive and the upper inclusive: above 100 and upTo 105 accept ids 101 to
// 105. Without upTo there is no upper limit, and a null id is never in range.
bool StationEvaluator::inRange(const Row& e, qint64 above, std::optional<qint64> upTo)
{
    if (e[Id].isNull())
        return false;
    const qint64 id = e[Id].toInt();
    return id > above && (!upTo || id <= *upTo);
}

RecordSet StationEvaluator::currentEvents(qint64 above, std::optional<qint64> upTo)
{
    // No mask is applied, and an event whose code is missing from EventCodes is kept with a null
    // group.
    return joinWithCodes(eventRows([&](const Row& r) { return inRange(r, above, upTo); }), nullptr, true);
}

RecordSet StationEvaluator::remoteEvents(qint64 above, std::optional<qint64> upTo)
{
    // There is no join with EventCodes here, so an event with a null code still gets a row.
    return remoteSet(eventRows([&](const Row& r) { return inRange(r, above, upTo); }));
}

// Takes the events by value so that it can sort its own copy. A null `included` means no mask
// filter; otherwise its entries must already be codeKey results.
RecordSet StationEvaluator::joinWithCodes(std::vector<Row> events, const QSet<QString>* included, bool keepUnknownCodes)
{
    // EventCodes by code; a code with several rows joins each of them.
    QMultiHash<QString, Cell> groups;
    m_source.scan(kEventCodes, {QStringLiteral("EventCodeID"), QStringLiteral("EventCodeGroupID")}, [&](const Row& r) {
        if (!r[0].isNull())
            groups.insert(codeKey(r[0].toText()), r[1]);
    });
    // The stable sort keeps events with equal ids in table order.
    std::stable_sort(events.begin(), events.end(), [](const Row& a, const Row& b) { return idOf(a) < idOf(b); });
    RecordSet rs(eventColumns(true));
    rs.reserve(int(events.size()));
    for (const Row& e : events) {
        if (e[Code].isNull())
            continue;
        const QString key = codeKey(e[Code].toText());
        if (included && !included->contains(key))
            continue;
        const QList<Cell> matches = groups.values(key);
        // When keepUnknownCodes is false, an event without a match falls through to a loop that
        // runs zero times and gets no row, as in an inner join.
        if (matches.isEmpty() && keepUnknownCodes) {
            // A left join: the event with a null group.
            rs.addRow();
            for (int c = 0; c < 8; ++c)
                put(rs, c, e[size_t(c)]);
            continue;
        }
        for (auto it = matches.crbegin(); it != matches.crend(); ++it) { // values() lists the latest insert first
            rs.addRow();
            for (int c = 0; c < 8; ++c)
                put(rs, c, e[size_t(c)]);
            // Column 8 is the group, placed after the eight event columns.
            put(rs, 8, *it);
        }
    }
    rs.MoveFirst();
    return rs;
}

RecordSet StationEvaluator::remoteSet(std::vector<Row> events)
{
    std::stable_sort(events.begin(), events.end(), [](const Row& a, const Row& b) { return idOf(a) < idOf(b); });
    RecordSet rs({{QStringLiteral("BVEventID"), ColumnType::Integer}, {QStringLiteral("EventCode"), ColumnType::Text}});
    rs.reserve(int(events.size()));
    for (const Row& e : events) {
        rs.addRow();
        put(rs, 0, e[Id]);
        put(rs, 1, e[Code]);
    }
    rs.MoveFirst();
    return rs;
}

// ---- Settings ---------------------------------------------------------------

Cell StationEvaluator::settingsValue(const QString& column)
{
    // The optional separates "no row" from "a row holding null": only the first throws here, and
    // callers decide what a null means.
    std::optional<Cell> first;
    m_source.scan(QStringLiteral("Settings"), {column}, [&](const Row& r) {
        if (!first)
            first = r[0];
    });
    if (!first)
        throw Failure(err::NoCurrentRecord, noRecordText());
    return *first;
}

bool StationEvaluator::communication()
{
    const Cell c = settingsValue(QStringLiteral("Communication"));
    // A null setting is an error rather than false.
    if (c.isNull())
        throw Failure(err::InvalidUse, invalidNullText());
    return c.toBool();
}

// ---- codes ------------------------------------------------------------------

QString StationEvaluator::eventDescription(const QString& code, bool chinese)
{
    const QString key = codeKey(code);
    std::optional<Cell> found;
    auto lookUp = [&](const QString& table) {
        m_source.scan(table, {QStringLiteral("EventCodeID"), QStringLiteral("Description")}, [&](const Row& r) {
            // The first matching row wins even if its description is null, because found is then
            // set and later rows are ignored.
            if (!found && !r[0].isNull() && codeKey(r[0].toText()) == key)
                found = r[1];
        });
    };
    if (chinese) {
        // Without (this) Chinese description, the ordinary one.
        try {
            lookUp(QStringLiteral("EventCodesCH"));
        } catch (const Failure&) {
            // A failure in the Chinese table only means falling back; the reset drops anything
            // found before the scan broke off. A failure in EventCodes below does reach the
            // caller.
            found.reset();
        }
        if (found && !found->isNull() && !found->toText().isEmpty())
            return found->toText();
        found.reset();
    }
    lookUp(kEventCodes);
    // An unknown code throws, while a known code with a null description gives an empty string.
    if (!found)
        throw Failure(err::NoCurrentRecord, noRecordText());
    return found->isNull() ? QString() : found->toText();
}

QString StationEvaluator::eventCodeGroup(const QString& code)
{
    const QString key = codeKey(code);
    std::optional<Cell> found;
    m_source.scan(kEventCodes, {QStringLiteral("EventCodeID"), QStringLiteral("EventCodeGroupID")}, [&](const Row& r) {
        if (!found && !r[0].isNull() && codeKey(r[0].toText()) == key)
            found = r[1];
    });
    // An unknown code and a code without a group raise different errors, so callers can tell them
    // apart.
    if (!found)
        throw Failure(err::NoCurrentRecord, noRecordText());
    if (found->isNull())
        throw Failure(err::InvalidUse, invalidNullText());
    return QString::number(found->toInt());
}

RecordSet StationEvaluator::eventCodes()
{
    std::vector<Row> groups;
    m_source.scan(QStringLiteral("EventCodeGroups"), {QStringLiteral("EventCodeGroupID"), QStringLiteral("Description")},
                  [&](const Row& r) { groups.push_back(r); });
    std::vector<Row> codes;
    m_source.scan(kEventCodes, {QStringLiteral("EventCodeID"), QStringLiteral("EventCodeGroupID"), QStringLiteral("Description")},
                  [&](const Row& r) { codes.push_back(r); });
    // Sorting before the join is enough to order the result by code; several groups matching one
    // code follow in table order.
    std::stable_sort(codes.begin(), codes.end(), [](const Row& a, const Row& b) { return compareCells(a[0], b[0]) < 0; });
    // Columns 1 and 2 have names that differ only in case: the first holds the group's
    // description, the second the code's own.
    RecordSet rs({{QStringLiteral("EventCodeId"), ColumnType::Text},
                  {QStringLiteral("description"), ColumnType::Text},
                  {QStringLiteral("Description"), ColumnType::Text}});
    for (const Row& c : codes) {
        for (const Row& g : groups) {
            // This is an inner join, so a code whose group is null or unknown does not appear.
            if (!equalNumbers(c[1], g[0]))
                continue;
            rs.addRow();
            put(rs, 0, c[0]);
            put(rs, 1, g[1]);
            put(rs, 2, c[2]);
        }
    }
    rs.MoveFirst();
    return rs;
}

// ---- history and mask ------------------------------------------------------------

QSet<QString> StationEvaluator::includedCodes(const std::vector<MaskEntry>& mask)
{
    // A code listed more than once is included as soon as one of its rows says so; a null flag
    // counts as not included.
    QSet<QString> codes;
    for (const MaskEntry& m : mask)
        if (!m.included.isNull() && m.included.toBool())
            codes.insert(codeKey(m.code));
    return codes;
}

RecordSet StationEvaluator::eventList(const std::vector<MaskEntry>* mask)
{
    // A null pointer means no masking and lists events of every known code. An empty mask is
    // different: it includes no code, so the list is empty.
    if (!mask)
        return joinWithCodes(eventRows(), nullptr);
    const QSet<QString> included = includedCodes(*mask);
    return joinWithCodes(eventRows([&](const Row& r) { return !r[Code].isNull() && included.contains(codeKey(r[Code].toText())); }),
                         &included);
}

RecordSet StationEvaluator::eventReport(const ReportFilter& f)
{
    const qint64 start = naiveSeconds(f.start);
    const qint64 end = naiveSeconds(f.end);
    const QSet<int> cards(f.cards.cbegin(), f.cards.cend());
    const QSet<int> zones(f.zones.cbegin(), f.zones.cend());
    // The codes are folded once here so that each event needs just one hash lookup. With no codes
    // given, no event can match.
    QSet<QString> codes;
    for (const QString& c : f.codes)
        codes.insert(codeKey(c));
    // EventDate between the moments (inclusive) and ((CardID in cards and
    // ZoneNumber is null) or ZoneNumber in zones) and EventCode in codes; a
    // null makes its comparison fail.
    std::vector<Row> rows = eventRows([&](const Row& r) {
        const auto date = dateSeconds(r[Date]);
        if (!date || *date < start || *date > end)
            return false;
        // The card counts only for events without a zone. With cards {2} and zones {5}, an event
        // on card 2 in zone 7 is left out, while one on card 3 in zone 5 is kept.
        const bool cardLevel = r[Zone].isNull() && !r[Card].isNull() && cards.contains(int(r[Card].toInt()));
        const bool zoneMatch = !r[Zone].isNull() && zones.contains(int(r[Zone].toInt()));
        return (cardLevel || zoneMatch) && !r[Code].isNull() && codes.contains(codeKey(r[Code].toText()));
    });
    // "order by EventDate, HundredthSecond"; equal moments keep table order.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        // Dereferencing is valid because the filter above has already dropped every row whose date
        // gives no value.
        const qint64 da = *dateSeconds(a[Date]), db = *dateSeconds(b[Date]);
        if (da != db)
            return da < db;
        // Within the same second a null hundredth comes first.
        return compareCells(a[Hundredths], b[Hundredths]) < 0;
    });
    RecordSet rs(eventColumns(false));
    rs.reserve(int(rows.size()));
    for (const Row& r : rows) {
        rs.addRow();
        for (int c = 0; c < 8; ++c)
            put(rs, c, r[size_t(c)]);
    }
    rs.MoveFirst();
    return rs;
}

std::vector<MaskEntry> StationEvaluator::maskRows(const QString& table)
{
    std::vector<MaskEntry> rows;
    m_source.scan(table, {QStringLiteral("EventCodeID"), QStringLiteral("included")}, [&](const Row& r) {
        // A null code becomes a null QString, which eventMask skips, and the flag stays a Cell so
        // that a null flag is not mistaken for false.
        rows.push_back(MaskEntry{r[0].isNull() ? QString() : r[0].toText(), r[1]});
    });
    return rows;
}

RecordSet StationEvaluator::eventMask(const std::vector<MaskEntry>& mask)
{
    // Joins the mask to EventCodes from memory, so the mask rows may come from either kind of
    // store. Only codes present on both sides are listed, and a code with two mask rows appears
    // twice.
    QMultiHash<QString, Cell> byCode;
    for (const MaskEntry& m : mask)
        if (!m.code.isNull())
            byCode.insert(codeKey(m.code), m.included);
    std::vector<Row> codes;
    m_source.scan(kEventCodes, {QStringLiteral("EventCodeID"), QStringLiteral("Description")}, [&](const Row& r) { codes.push_back(r); });
    std::stable_sort(codes.begin(), codes.end(), [](const Row& a, const Row& b) { return compareCells(a[0], b[0]) < 0; });
    RecordSet rs({{QStringLiteral("EventCodeId"), ColumnType::Text},
                  {QStringLiteral("Description"), ColumnType::Text},
                  {QStringLiteral("included"), ColumnType::Boolean}});
    for (const Row& c : codes) {
        if (c[0].isNull())
            continue;
        const QList<Cell> flags = byCode.values(codeKey(c[0].toText()));
        // values() returns the latest insert first, so flags added as 1 then 0 come back as 0, 1;
        // walking backwards restores the mask's own order.
        for (auto it = flags.crbegin(); it != flags.crend(); ++it) {
            rs.addRow();
            put(rs, 0, c[0]);
            put(rs, 1, c[1]);
            put(rs, 2, *it);
        }
    }
    rs.MoveFirst();
    return rs;
}

} // namespace tarn::jet
