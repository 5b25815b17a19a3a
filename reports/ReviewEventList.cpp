#include "reports/ReviewEventList.h"
#include "data/RecordSet.h"
#include "platform/Failure.h"

#include <QCoreApplication>
#include <QHash>

#include <algorithm>

namespace tarn {

namespace {

qint64 cellInt(const RecordSet& rs, int row, int column, qint64 ifNull)
{
    return rs.isNullAt(row, column) ? ifNull : rs.intAt(row, column);
}

qint32 narrow(qint64 v)
{
    if (v < std::numeric_limits<qint32>::min() + 1 || v > std::numeric_limits<qint32>::max())
        throw Failure(err::Overflow, QCoreApplication::translate("tarn::ReviewEventList", "Overflow"));
    return qint32(v);
}

} // namespace

ReviewEventList ReviewEventList::fromRecordSet(const RecordSet& rs,
                                               const std::function<QString(const QString&)>& describe)
{
    const int rack = rs.requireColumn(QStringLiteral("RackID"));
    const int card = rs.requireColumn(QStringLiteral("CardID"));
    const int code = rs.requireColumn(QStringLiteral("EventCode"));
    const int zone = rs.requireColumn(QStringLiteral("ZoneNumber"));
    const int date = rs.requireColumn(QStringLiteral("EventDate"));
    const int hundredths = rs.requireColumn(QStringLiteral("HundredthSecond"));
    const int sparks = rs.requireColumn(QStringLiteral("SparkCount"));
    const int group = rs.requireColumn(QStringLiteral("EventCodeGroupID"));
    const bool dateIsNumber = rs.columnType(date) != ColumnType::Text;

    ReviewEventList list;
    const int rows = rs.RecordCount();
    list.m_events.reserve(size_t(rows));
    // Codes by text and group; consecutive events often share their code,
    // so the last one found is tried first.
    QHash<QString, std::vector<std::pair<qint64, quint16>>> index;
    QString lastCode;
    qint64 lastGroup = -1;
    quint16 lastIndex = 0;
    bool haveLast = false;

    for (int r = 0; r < rows; ++r) {
        Event e;
        e.card = narrow(cellInt(rs, r, rack, 0) * 6 + cellInt(rs, r, card, 0)); // RackID x 6 + CardID
        e.zone = rs.isNullAt(r, zone) ? NoZone : narrow(rs.intAt(r, zone));
        if (rs.isNullAt(r, date))
            e.when = NoDate;
        else
            e.when = dateIsNumber ? rs.intAt(r, date) : naiveSeconds(rs.dateTime(date));
        e.hundredths = qint16(std::clamp<qint64>(cellInt(rs, r, hundredths, 0), -32768, 32767));
        e.sparks = narrow(cellInt(rs, r, sparks, 0));

        const QString c = rs.textAt(r, code);
        const qint64 g = cellInt(rs, r, group, 0);
        if (haveLast && g == lastGroup && c == lastCode) {
            e.code = lastIndex;
        } else {
            auto& candidates = index[c];
            auto found = std::find_if(candidates.begin(), candidates.end(), [g](const auto& p) { return p.first == g; });
            if (found == candidates.end()) {
                if (list.m_codes.size() > std::numeric_limits<quint16>::max())
                    throw Failure(err::Overflow, QCoreApplication::translate("tarn::ReviewEventList", "Overflow"));
                ReviewEventCode entry;
                entry.code = c;
                entry.group = g;
                entry.description = describe(c);
                entry.colour = event::rowColour(c, event::isTroubleGroup(int(g)));
                list.m_codes.push_back(std::move(entry));
                candidates.emplace_back(g, quint16(list.m_codes.size() - 1));
                found = candidates.end() - 1;
            }
            e.code = found->second;
            lastCode = c;
            lastGroup = g;
            lastIndex = e.code;
            haveLast = true;
        }
        list.m_events.push_back(e);
    }
    return list;
}

size_t ReviewEventList::bytesHeld() const
{
    // Capacity is counted, not size, so reserved but unused room is included.
    size_t bytes = m_events.capacity() * sizeof(Event) + m_codes.capacity() * sizeof(ReviewEventCode);
    for (const ReviewEventCode& c : m_codes)
        bytes += size_t(c.code.capacity() + c.description.capacity()) * sizeof(QChar);
    return bytes;
}

} // namespace tarn
