#include "views/frmZoneControl.h"
#include "views/ConfigValues.h"
#include "views/tests/WindowFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTranslator>
#include <map>

using namespace tarn;
using namespace tarn::testing;

namespace {

// Indexed by day number with Sunday as 0, the same number that ends the check box names.
const char* const DayCaptions[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// The times the station tool writes, as the window must show them.
const std::map<QString, QTime>& toolTimes()
{
    // Keyed by the exact stored text, so "01:30:00" is found but "01:30" is not. Listing the
    // results instead of parsing them keeps the test from repeating a mistake in the window's own
    // conversion.
    static const std::map<QString, QTime> times = {
        {"00:00", QTime(0, 0)},
        {"02:00", QTime(2, 0)},
        {"01:30:00", QTime(1, 30)},
        {"12:00", QTime(12, 0)},
        {"6:00 AM", QTime(6, 0)},
        {"07:30", QTime(7, 30)},
        {"22:15:00", QTime(22, 15)},
        {"08:00 AM", QTime(8, 0)},
        {"6:00 PM", QTime(18, 0)},
        {"16:45", QTime(16, 45)},
        {"23:45:00", QTime(23, 45)},
        {"11:30 PM", QTime(23, 30)},
    };
    return times;
}

QTime expectedTime(const QString& stored)
{
    // A time missing from the table is reported by name and yields an invalid QTime. That equals
    // no time a picker can hold, so the caller's comparison fails too.
    const auto it = toolTimes().find(stored);
    if (it == toolTimes().end()) {
        ADD_FAILURE() << "no expectation for the stored time " << stored.toStdString();
        return QTime();
    }
    return it->second;
}

// One zone of a hand-written ZoneControl view; every value is scrambled here.
QString controlZone(const QString& id, const char* name, const QStringList& days, const char* interval = "02:00",
                    const char* start = "6:00 AM", const char* end = "6:00 PM", const char* spray = "5", const char* spark = "3",
                    const char* time = "10")
{
    static const char* const dayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    // Unlike the other values, the days are inserted as given, so the caller scrambles them or
    // passes a broken one on purpose. A null or absent entry becomes a scrambled "False": the list
    // {QString(), QString(), on} switches on Tuesday alone.
    QString schedule;
    for (int d = 0; d < 7; ++d)
        schedule += QStringLiteral("<%1>%2</%1>").arg(QLatin1String(dayNames[d]), days.value(d).isNull() ? S(QStringLiteral("False")) : days.value(d));
    auto s = [](const char* plain) { return S(QString::fromUtf8(plain)); };
    // Nine placeholders filled by one arg() call. Chained calls would search the scrambled texts
    // already inserted for further placeholders.
    return QStringLiteral("<Zone zoneID=\"%1\"><Description>%2</Description><ValveSettings><ValveAutoTestingSchedule>%3"
                          "</ValveAutoTestingSchedule><ValveTestingInterval>%4</ValveTestingInterval>"
                          "<ValveTestingStartTime>%5</ValveTestingStartTime><ValveTestingEndTime>%6</ValveTestingEndTime>"
                          "<ValveSprayDuration>%7</ValveSprayDuration></ValveSettings><RelaySettings>"
                          "<SparkThreshold>%8</SparkThreshold><TimeThreshold>%9</TimeThreshold></RelaySettings></Zone>")
        .arg(id, s(name), schedule, s(interval), s(start), s(end), s(spray), s(spark), s(time));
}

QString controlView(const QString& zones)
{
    return QStringLiteral("<ZoneControl><Cards><Card><Zones>") + zones + QStringLiteral("</Zones></Card></Cards></ZoneControl>");
}

// A ZoneConfig view that knows the zones given, each with a Valves element.
QString configViewOf(const QStringList& ids)
{
    // The empty Valves element matters: the window reports an error for a zone listed without one,
    // even if its id is known.
    QString zones;
    for (const QString& id : ids)
        zones += QStringLiteral("<Zone zoneID=\"%1\"><Valves/></Zone>").arg(id);
    return QStringLiteral("<ZoneConfig><Cards><Card><Zones>") + zones + QStringLiteral("</Zones></Card></Cards></ZoneConfig>");
}

class ZoneControlWindow : public WindowFixture {
protected:
    std::unique_ptr<frmZoneControl> open()
    {
        auto window = std::make_unique<frmZoneControl>(*form);
        window->Form_Load();
        return window;
    }
    void select(const QWidget& w, const QString& entry)
    {
        auto* combo = child<QComboBox>(w, QStringLiteral("cmbZoneID"));
        const int index = combo->findText(entry);
        ASSERT_GE(index, 0) << entry.toStdString();
        combo->setCurrentIndex(index);
    }
    QCheckBox* day(const QWidget& w, int d) { return child<QCheckBox>(w, QStringLiteral("chkDaysEnabled_%1").arg(d)); }
    QTimeEdit* picker(const QWidget& w, const char* name) { return child<QTimeEdit>(w, QString::fromLatin1(name)); }
    QLineEdit* box(const QWidget& w, const char* name) { return child<QLineEdit>(w, QString::fromLatin1(name)); }
    QString description(const QWidget& w, int index)
    {
        return child<QLabel>(w, QStringLiteral("lblDescription_%1").arg(index))->text();
    }
    // Everything the window shows for a zone, to compare before and after.
    QStringList snapshot(const QWidget& w)
    {
        QStringList s{description(w, 0), description(w, 1)};
        for (int d = 0; d < 7; ++d)
            s << QString::number(day(w, d)->isChecked());
        for (const char* name : {"dtValveTestInterval", "dtStartTime", "dtEndTime", "dtSprayDuration"})
            s << picker(w, name)->time().toString(QStringLiteral("HH:mm:ss"));
        s << box(w, "txtSparkThreshold")->text() << box(w, "txtTimeThreshold")->text();
        return s;
    }
};

TEST_F(ZoneControlWindow, EveryZoneShowsItsScheduleTimesAndThresholds)
{
    openStation();
    const auto window = open();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Zone Control ->  Ashgrove Mill"));
    EXPECT_EQ(window->shownZone(), QStringLiteral("Rack0Card1Zone1"));
    // Day flags are stored either as words or as numbers. These two make sure the plan held both
    // spellings, or half of the rule would go untested.
    bool sawWords = false;
    bool sawNumbers = false;
    for (const station::ZoneInfo& z : plan.zones) {
        SCOPED_TRACE(z.number);
        select(*window, QString::number(z.number));
        EXPECT_EQ(description(*window, 0), z.name);
        EXPECT_EQ(description(*window, 1), z.name);
        for (int d = 0; d < 7; ++d) {
            const QString& flag = z.valveDays[size_t(d)];
            EXPECT_EQ(day(*window, d)->isChecked(), flag == QStringLiteral("True") || flag == QStringLiteral("1")) << d;
            sawWords |= flag == QStringLiteral("True");
            sawNumbers |= flag == QStringLiteral("1");
        }
        EXPECT_EQ(picker(*window, "dtValveTestInterval")->time(), expectedTime(z.valveInterval));
        EXPECT_EQ(picker(*window, "dtStartTime")->time(), expectedTime(z.valveStart));
        EXPECT_EQ(picker(*window, "dtEndTime")->time(), expectedTime(z.valveEnd));
        // The duration is stored as plain seconds and shown through a time picker: "5" becomes
        // 00:00:05. QTime accepts seconds from 0 to 59 only.
        EXPECT_EQ(picker(*window, "dtSprayDuration")->time(), QTime(0, 0, z.sprayDuration.toInt()));
        EXPECT_EQ(box(*window, "txtSparkThreshold")->text(), z.sparkThreshold);
        EXPECT_EQ(box(*window, "txtTimeThreshold")->text(), z.timeThreshold);
    }
    EXPECT_TRUE(sawWords && sawNumbers);
    EXPECT_TRUE(prompt.shown.isEmpty()) << prompt.texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(ZoneControlWindow, PickersShowTheirFormatsAndEveryValueIsReadOnly)
{
    openStation();
    const auto window = open();
    // Zone 1: interval 00:00, 6:00 AM to 6:00 PM, 5 seconds.
    EXPECT_EQ(picker(*window, "dtValveTestInterval")->text(), QStringLiteral("  00:00"));
    EXPECT_EQ(picker(*window, "dtStartTime")->text(), QStringLiteral("  06:00 AM"));
    EXPECT_EQ(picker(*window, "dtEndTime")->text(), QStringLiteral("  06:00 PM"));
    EXPECT_EQ(picker(*window, "dtSprayDuration")->text(), QStringLiteral("  05"));
    select(*window, QStringLiteral("3")); // an interval stored with seconds
    EXPECT_EQ(picker(*window, "dtValveTestInterval")->text(), QStringLiteral("  01:30"));
    EXPECT_EQ(picker(*window, "dtStartTime")->text(), QStringLiteral("  10:15 PM"));

    for (int d = 0; d < 7; ++d) {
        EXPECT_FALSE(day(*window, d)->isEnabled()) << d;
        EXPECT_EQ(day(*window, d)->text(), QString::fromLatin1(DayCaptions[d]));
    }
    for (const char* name : {"dtValveTestInterval", "dtStartTime", "dtEndTime", "dtSprayDuration"}) {
        EXPECT_FALSE(picker(*window, name)->isEnabled()) << name;
        EXPECT_TRUE(picker(*window, name)->isReadOnly()) << name;
    }
    EXPECT_FALSE(box(*window, "txtSparkThreshold")->isEnabled());
    EXPECT_TRUE(box(*window, "txtSparkThreshold")->isReadOnly());
    EXPECT_TRUE(box(*window, "txtTimeThreshold")->isEnabled());
    EXPECT_TRUE(box(*window, "txtTimeThreshold")->isReadOnly());
    EXPECT_EQ(box(*window, "txtTimeThreshold")->alignment(), Qt::AlignCenter);

    auto* tabs = child<QTabWidget>(*window, QStringLiteral("tabValves"));
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Valves"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Relays"));
    EXPECT_TRUE(tabs->widget(0)->isAncestorOf(day(*window, 0)));
    EXPECT_TRUE(tabs->widget(1)->isAncestorOf(box(*window, "txtSparkThreshold")));
    EXPECT_EQ(child<QLabel>(*window, QStringLiteral("Label2"))->text(), QStringLiteral("(Note: 00:00 = Once a day)"));
    EXPECT_EQ(child<QGroupBox>(*window, QStringLiteral("Frame5"))->title(), QStringLiteral("Spark and Time Threshold"));

    copyHelpBook();
    child<QPushButton>(*window, QStringLiteral("btnHelp"))->click();
    EXPECT_EQ(shownHelpPage(), help::findTopic(1049)->page);
}

TEST_F(ZoneControlWindow, ZoneMissingFromTheZoneConfigViewKeepsThePreviousZone)
{
    openStation();
    const QString id1 = QStringLiteral("Rack0Card1Zone1");
    const QString id2 = QStringLiteral("Rack0Card1Zone2");
    const QString id3 = QStringLiteral("Rack0Card2Zone1");
    const QString on = S(QStringLiteral("True"));
    writeViews(QStringLiteral("<ZoneConfig><Cards><Card><Zones><Zone zoneID=\"%1\"><Valves/></Zone><Zone zoneID=\"%2\"/>"
                              "</Zones></Card></Cards></ZoneConfig>")
                   .arg(id1, id3),
               controlView(controlZone(id1, "Planer", {on, on}) + controlZone(id2, "Edger", {QString(), QString(), on}, "04:00") + controlZone(id3, "Chipper", {}, "05:00")),
               QString());
    const auto window = open();
    ASSERT_TRUE(prompt.shown.isEmpty()) << prompt.texts().join(QLatin1Char('|')).toStdString();
    const QStringList before = snapshot(*window);
    EXPECT_EQ(before.mid(0, 4), QStringList({"Planer", "Planer", "1", "1"}));

    for (const QString& entry : {QStringLiteral("2"), QStringLiteral("3")}) {
        SCOPED_TRACE(entry.toStdString());
        prompt.clear();
        setStatus(QStringLiteral("Loading..."), true);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        select(*window, entry);
        ASSERT_EQ(prompt.shown.size(), 1);
        EXPECT_EQ(prompt.shown[0].text,
                  QStringLiteral("There was an Error with Zone Control!\r\nError# 91  Object variable or With block variable not set"));
        EXPECT_EQ(prompt.shown[0].icon, MsgIcon::Exclamation);
        EXPECT_EQ(prompt.shown[0].title, QStringLiteral("Tarnwick Remote"));
        EXPECT_EQ(statusLabel().text(), QString());
        EXPECT_FALSE(statusLabel().font().bold());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(snapshot(*window), before);
    }
}

TEST_F(ZoneControlWindow, UnscramblableDayReadsClearAndABadValueStopsTheFilling)
{
    openStation();
    const QString id1 = QStringLiteral("Rack0Card1Zone1");
    const QString id2 = QStringLiteral("Rack0Card1Zone2");
    // "-1" counts as true, as "True" and "1" do.
    const QString on = S(QStringLiteral("-1"));
    writeViews(configViewOf({id1, id2}),
               controlView(controlZone(id1, "Planer", {on, QStringLiteral("/"), on, S(QStringLiteral("0")), on}, "1:15:30", "9:00 PM") + controlZone(id2, "Edger", {on, on, on, S(QStringLiteral("maybe"))}, "04:00")),
               QString());
    const auto window = open();
    EXPECT_EQ(prompt.texts(), QStringList{QString::fromLatin1(DecryptionMessage)});
    // Monday held the unreadable "/" and is clear, Wednesday a stored "0", and Friday and Saturday
    // the default "False". The interval "1:15:30" loses its seconds, and "9:00 PM" becomes 21:00.
    // The one message and the filled thresholds show that the filling ran to the end.
    EXPECT_EQ(snapshot(*window), QStringList({"Planer", "Planer", "1", "0", "1", "0", "1", "0", "0", "01:15:00", "21:00:00", "18:00:00", "00:00:05", "3", "10"}));

    // A day flag that is no Boolean: the days before it are shown, the rest stays.
    prompt.clear();
    select(*window, QStringLiteral("2"));
    EXPECT_EQ(prompt.texts(), QStringList{"There was an Error with Zone Control!\r\nError# 13  Type mismatch"});
    // "maybe" is Wednesday's flag. Sunday to Tuesday are already zone 2's, so Monday turns from 0
    // to 1. Thursday keeps zone 1's tick although zone 2 has "False" there, and the interval stays
    // 01:15 instead of 04:00. The descriptions are new because they are set before the days.
    EXPECT_EQ(snapshot(*window), QStringList({"Edger", "Edger", "1", "1", "1", "0", "1", "0", "0", "01:15:00", "21:00:00", "18:00:00", "00:00:05", "3", "10"}));
}

TEST_F(ZoneControlWindow, EmptyViewReportsOnce)
{
    station::CreateOptions o;
    o.zones = 0;
    openStation(o);
    const auto window = open();
    // Comparing the whole list makes sure that the failed load is reported a single time.
    EXPECT_EQ(prompt.texts(), QStringList{"There was an Error with Zone Control!\r\nError# 380  Invalid property value"});
    // No zone was filled in, so the box still holds its initial text.
    EXPECT_EQ(box(*window, "txtSparkThreshold")->text(), QStringLiteral("0000"));
}

} // namespace

namespace {

// A translator of a few entries, by context and source text.
class TableTranslator final : public QTranslator {
public:
    std::map<std::pair<QString, QString>, QString> entries;
    bool isEmpty() const override { return entries.empty(); }
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        const auto it = entries.find({QString::fromLatin1(context), QString::fromUtf8(source)});
        return it == entries.end() ? QString() : it->second;
    }
};

} // namespace

// The window's captions, the shared frames' and the error report's go
// through the installed translation; texts without an entry stay English.
TEST_F(ZoneControlWindow, CaptionsComeThroughTheInstalledTranslation)
{
    openStation();
    TableTranslator german;
    german.entries = {{{"tarn::frmZoneControl", "Spray Duration"}, "Sprühdauer"},
                      {{"tarn::windowparts", "Monday"}, "Montag"},
                      {{"tarn::config", "There was an Error with %1!\r\nError# %2  %3"}, "Fehler in %1 (%2): %3"}};
    ASSERT_TRUE(QCoreApplication::installTranslator(&german));
    const auto window = open();
    QCoreApplication::removeTranslator(&german);
    EXPECT_EQ(child<QGroupBox>(*window, QStringLiteral("Frame4"))->title(), QStringLiteral("Sprühdauer"));
    EXPECT_EQ(child<QCheckBox>(*window, QStringLiteral("chkDaysEnabled_1"))->text(), QStringLiteral("Montag"));
    EXPECT_EQ(child<QCheckBox>(*window, QStringLiteral("chkDaysEnabled_2"))->text(), QStringLiteral("Tuesday"));
    EXPECT_EQ(child<QGroupBox>(*window, QStringLiteral("Frame2"))->title(), QStringLiteral("Days Enabled"));

    QCoreApplication::installTranslator(&german);
    EXPECT_EQ(config::errorReportText(QStringLiteral("Zone Control"), 91, QStringLiteral("Object variable not set")),
              QStringLiteral("Fehler in Zone Control (91): Object variable not set"));
    QCoreApplication::removeTranslator(&german);
}
