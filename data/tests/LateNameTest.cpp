// A station behind a host name that resolves late (the name server not yet
// up after a power failure, say): its worker looks the name up again at every
// step until it resolves, and then no more; the station's events arrive once
// it does.
#include "DataFixture.h"
#include "platform/NetworkProbe.h"

#include <QMutex>
#include <QMutexLocker>
#include <gtest/gtest.h>

using namespace tarn;
using namespace tarn::testing;

namespace {

// The fixture's network, with the look-ups of one name answered from a
// script, one answer per look-up (the last one repeated; none: never).
class ScriptedNames final : public NetworkProbe {
public:
    ScriptedNames(FakeNetworkProbe& inner, QString name, QStringList answers)
        : m_inner(inner), m_name(std::move(name)), m_answers(std::move(answers))
    {
    }
    bool networkAlive() override { return m_inner.networkAlive(); }
    int ping(const QString& address, int timeoutMs, const QByteArray& payload) override
    {
        return m_inner.ping(address, timeoutMs, payload);
    }
    void startEcho(const QString& address, int timeoutMs, const QByteArray& payload, QObject* context,
                   std::function<void(int)> done) override
    {
        m_inner.startEcho(address, timeoutMs, payload, context, std::move(done));
    }
    QString lookupHost(const QString& name) override
    {
        if (name.compare(m_name, Qt::CaseInsensitive) != 0)
            return m_inner.lookupHost(name);
        QMutexLocker lock(&m_mutex); // asked on the station's worker
        const int n = m_lookups++;
        return m_answers.isEmpty() ? QString() : m_answers.at(std::min<qsizetype>(n, m_answers.size() - 1));
    }
    ShareInfo shareFor(const QString& path) override { return m_inner.shareFor(path); }
    QByteArray ethernetAddress() override { return m_inner.ethernetAddress(); }
    int lookups() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lookups;
    }

private:
    FakeNetworkProbe& m_inner;
    QString m_name;
    QStringList m_answers;
    mutable QMutex m_mutex;
    int m_lookups = 0;
};

TEST(LateNameTest, TheStationsEventsArriveOnceItsNameResolves)
{
    const QString address = QStringLiteral("10.9.9.1");
    struct Case {
        const char* name;
        QStringList answers;  // to the look-ups, in order (start-up's first)
        int deliveredAtTick;  // 0: never
        int lookupsAfterFour; // look-ups made by start-up and four ticks
    };
    const Case cases[] = {
        {"resolves at once", {address}, 1, 1},
        {"resolves at the third look-up", {"", "", address}, 3, 3},
        {"never resolves", {}, 0, 5},
        {"resolves, then stops resolving", {address, ""}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataFixture f;
        const QString a = f.station("a", withEvents(10));
        f.addProfile("Mill A", a);
        f.useProfile(1);
        ShareInfo share;
        share.network = true;
        share.host = "milla";
        share.uncName = "//milla/station";
        f.network.shares[a] = share;
        ScriptedNames names(f.network, "milla", c.answers);
        f.platform.network = &names;
        f.start();
        QList<qint64> delivered;
        f.shell.onAdvance = [&] {
            auto rs = f.db().GetCurrentEvents(f.shell.newEventCount);
            ASSERT_TRUE(rs.has_value());
            for (rs->MoveFirst(); !rs->isEOF(); rs->MoveNext())
                delivered << rs->intValue("BVEventID");
        };
        const qint64 e = station::appendEvent(a, ev("01", 2));
        for (int tick = 1; tick <= 4; ++tick) {
            f.tick();
            const bool due = c.deliveredAtTick != 0 && tick >= c.deliveredAtTick;
            EXPECT_EQ(delivered, due ? QList<qint64>{e} : QList<qint64>{}) << "tick " << tick;
        }
        EXPECT_EQ(names.lookups(), c.lookupsAfterFour);
        EXPECT_EQ(f.db().hostAddress(1), c.deliveredAtTick ? address : QString());
        EXPECT_EQ(f.shell.lastStatus(1), c.deliveredAtTick ? ProfileStatus::Reachable : ProfileStatus::Unreachable);
        EXPECT_TRUE(f.prompt.shown.isEmpty()) << f.prompt.texts().join("|").toStdString();
        f.server.reset();
    }
}

} // namespace
