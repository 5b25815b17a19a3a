// The event pipeline with no window at all: a QCoreApplication, the real
// facade and poll on a real station folder, the platform's recording sound
// player, and a recording hand-off in place of live printing.
#include "data/tests/DataFixture.h"
#include "watch/EventPipeline.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace tarn;
using namespace tarn::testing;

namespace {

class TestHost final : public PipelineHost {
public:
    explicit TestHost(DataFixture& f) : m_f(f) {}
    CBVDatabase* databaseIfAny() const override { return m_f.server ? m_f.server->Database.get() : nullptr; }
    CBrandvaleServer& server() const override { return *m_f.server; }
    bool soundsEnabled() const override { return sounds; }
    QString alarmSound() const override { return QStringLiteral("alarm.wav"); }
    QString troubleSound() const override { return QStringLiteral("trouble.wav"); }
    int shownRows() const override { return 5; }
    int keptRows() const override { return 8; }
    bool sounds = true;

private:
    DataFixture& m_f;
};

class EventPipelineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = f.station("a");
        f.addProfile("Mill A", dir);
        f.useProfile(1);
    }
    // The facade started; each hand-over of the poll goes to the pipeline, as
    // its owner wires it.
    void start()
    {
        f.start();
        f.shell.onAdvance = [this] { pipeline.advance(f.shell.newEventCount); };
        QObject::connect(&pipeline, &EventPipeline::newEvent, [this](const NewEvent& e) {
            handed << e.sparks;
            handedTexts << QStringList{e.row.card, e.row.description, e.zoneNumber, e.row.dateTime};
        });
        QObject::connect(&pipeline, &EventPipeline::rowsArrived, [this](const std::vector<CurrentEventRow>& rows) {
            for (const CurrentEventRow& r : rows)
                rowSparks << r.sparks;
        });
        QObject::connect(&pipeline, &EventPipeline::rowsDropped, [this] { rowSparks.clear(); });
        QObject::connect(&pipeline, &EventPipeline::indicatorChanged,
                         [this](Indicator panel, bool lit) { changes << (lit ? 1 : -1) * int(panel); });
    }
    QList<bool> lit() const
    {
        return {pipeline.isLit(Indicator::Alarm), pipeline.isLit(Indicator::Flow), pipeline.isLit(Indicator::Trouble),
                pipeline.isLit(Indicator::Disabled)};
    }

    DataFixture f;
    TestHost host{f};
    EventPipeline pipeline{host, f.platform};
    QString dir;
    QList<qint64> handed;
    QList<QStringList> handedTexts;
    QStringList rowSparks;
    QList<int> changes; // +panel lit, -panel put out, in order
};

TEST_F(EventPipelineTest, ClassifiesLightsSoundsAndHandsEachEventOnOnceInOrder)
{
    f.append(dir, "01", 2, 1); // an alarm already recorded when the watch starts
    start();
    f.tick();
    pipeline.reload();
    EXPECT_EQ(lit(), (QList<bool>{true, false, false, false})) << "a reload rebuilds the indicators";
    EXPECT_TRUE(f.sound.played.isEmpty()) << "a reload is quiet";
    EXPECT_TRUE(handed.isEmpty()) << "reloaded events were handed on when they arrived";
    EXPECT_EQ(rowSparks, QStringList{"1"});

    f.append(dir, "20", 3, 2); // a trouble (group 3)
    f.append(dir, "1C", 5, 3); // flow switch 1 on
    f.append(dir, "01", 4, 4); // a second zone in alarm
    f.tick();
    EXPECT_EQ(f.sound.played, (QStringList{"trouble.wav", "alarm.wav"}));
    EXPECT_EQ(lit(), (QList<bool>{true, true, true, false}));
    EXPECT_EQ(changes, (QList<int>{1, 3, 2})) << "each panel is lit once, when it goes on";
    EXPECT_TRUE(pipeline.ZoneAlarm()[2] && pipeline.ZoneAlarm()[4]);
    EXPECT_TRUE(pipeline.ZoneFlow()[5][1]);
    ASSERT_EQ(handedTexts.size(), 3);
    EXPECT_EQ(handedTexts[0], (QStringList{"2", "Sensor Trouble", "3", "06/14/2011 10:08:03:00"}));

    f.append(dir, "14", 2, 5); // both zones leave alarm
    f.append(dir, "14", 4, 6);
    f.append(dir, "05", std::nullopt, 7); // restore
    f.append(dir, "18", 5, 8);            // flow switch 1 off
    f.tick();
    f.tick(); // nothing new
    EXPECT_EQ(lit(), (QList<bool>{false, false, false, false}));
    EXPECT_EQ(f.sound.played.size(), 2) << "no sound for resets and restores";
    EXPECT_EQ(handed, (QList<qint64>{2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(rowSparks, (QStringList{"1", "2", "3", "4", "5", "6", "7", "8"}));

    // The operator puts out a panel: the pipeline goes on from there.
    f.append(dir, "20", 3, 9);
    f.tick();
    ASSERT_TRUE(pipeline.isLit(Indicator::Trouble));
    pipeline.putOut(Indicator::Trouble);
    EXPECT_EQ(changes.last(), -3);
    f.append(dir, "20", 3, 10);
    f.tick();
    EXPECT_TRUE(pipeline.isLit(Indicator::Trouble)) << "a new trouble lights it again";

    // A reload (a switch back to the profile): quiet, nothing handed on, the
    // newest rows the list keeps.
    const qsizetype played = f.sound.played.size();
    pipeline.reload();
    EXPECT_EQ(f.sound.played.size(), played);
    EXPECT_EQ(handed.size(), 9);
    EXPECT_EQ(rowSparks, (QStringList{"3", "4", "5", "6", "7", "8", "9", "10"}));
    EXPECT_EQ(lit(), (QList<bool>{false, false, true, false})) << "the newest five events rebuild the indicators";
    EXPECT_TRUE(f.prompt.shown.isEmpty()) << f.prompt.texts().join("|").toStdString();
}

TEST_F(EventPipelineTest, SoundsFollowTheOwnersSwitchAndAFailedFetchIsSaid)
{
    start();
    f.tick();
    pipeline.reload();
    host.sounds = false;
    f.append(dir, "01", 1, 1);
    f.tick();
    EXPECT_TRUE(f.sound.played.isEmpty());
    EXPECT_TRUE(pipeline.isLit(Indicator::Alarm)) << "the indicators do not depend on the sounds";
    EXPECT_EQ(handed, QList<qint64>{1});

    // No facade (its creation failed): the hand-over says so and hands nothing on.
    f.server.reset();
    pipeline.advance(1);
    ASSERT_EQ(f.prompt.shown.size(), 1);
    EXPECT_EQ(f.prompt.shown[0].text, "Error occured within Current Events!");
    EXPECT_EQ(handed.size(), 1);
}

} // namespace
