#pragma once
#include <QDateTime>

namespace tarn {

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // The same moment in UTC, for the spans a watch measures (how long a
    // worker has owed an answer, a lock has been met): no time-zone lookup.
    virtual QDateTime nowUtc() const { return now().toUTC(); }
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    // (Local time looks at /etc/localtime each time; UTC does not.)
    QDateTime nowUtc() const override { return QDateTime::currentDateTimeUtc(); }
};

} // namespace tarn
