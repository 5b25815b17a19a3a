#include "config/ConfigDocument.h"
#include "views/frmConsoleControl.h"
#include "views/tests/WindowFixture.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>

using namespace tarn;
using namespace tarn::testing;

namespace {

const char* const DayElements[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// One relay of a hand-written ConsoleControl view. `days` are plain flags
// (missing ones are "False"); `dayNames` replaces the element names.
QString relay(int number, const QStringList& days, const QStringList& mappedIds, bool withMappedZones = true,
              const char* const* dayNames = DayElements)
{
    // A day beyond the end of the list counts as False, so an empty list makes a relay without a
    // scheduled day.
    QString schedule;
    for (int d = 0; d < 7; ++d)
        schedule += QStringLiteral("<%1>%2</%1>").arg(QLatin1String(dayNames[d]), S(days.value(d, QStringLiteral("False"))));
    QString mapped;
    for (const QString& id : mappedIds)
        mapped += QStringLiteral("<Zone zoneID=\"%1\"/>").arg(id);
    // One call with five texts fills all markers in a single pass, so a percent sign inside a
    // scrambled text is not taken for a marker. Without mapped zones the element is absent, which
    // is not the same as present and empty. The on time is 7:00 AM and the off time 19:30, one in
    // each clock style.
    return QStringLiteral("<Relay%1><RelayAutoTestingSchedule>%2</RelayAutoTestingSchedule><OnTime>%3</OnTime><OffTime>%4</OffTime>%5</Relay%1>")
        .arg(QString::number(number), schedule, S(QStringLiteral("7:00 AM")), S(QStringLiteral("19:30")),
             withMappedZones ? QStringLiteral("<MappedZones>") + mapped + QStringLiteral("</MappedZones>") : QString());
}

QString consoleView(const QString& relays)
{
    // Sensor testing is on for all seven days, so a test that reads 1111111 knows the sensor part
    // was filled.
    QString sensorDays;
    for (const char* d : DayElements)
        sensorDays += QStringLiteral("<%1>%2</%1>").arg(QLatin1String(d), S(QStringLiteral("True")));
    return QStringLiteral("<ConsoleControl><RelaySection>") + relays
        + QStringLiteral("</RelaySection><SensorSection><SensorAutoTestingSchedule>%1</SensorAutoTestingSchedule>"
                         "<SensorTestingInterval>%2</SensorTestingInterval><SensorTestingStartTime>%3</SensorTestingStartTime>"
                         "<SensorTestingEndTime>%4</SensorTestingEndTime></SensorSection></ConsoleControl>")
              .arg(sensorDays, S(QStringLiteral("00:00")), S(QStringLiteral("1:00 AM")), S(QStringLiteral("23:00")));
}

// A ZoneControl view naming the zones given (only IDs and descriptions are read here).
QString zoneNames(const QList<std::pair<QString, QString>>& zones)
{
    // Names go in as given: the caller scrambles them, or passes a raw text to get a name that
    // cannot be read.
    QString body;
    for (const auto& [id, name] : zones)
        body += QStringLiteral("<Zone zoneID=\"%1\"><Description>%2</Description></Zone>").arg(id, name);
    return QStringLiteral("<ZoneControl><Cards><Card><Zones>") + body + QStringLiteral("</Zones></Card></Cards></ZoneControl>");
}

class ConsoleControlWindow : public WindowFixture {
protected:
    std::unique_ptr<frmConsoleControl> open()
    {
        auto window = std::make_unique<frmConsoleControl>(*form);
        window->Form_Load();
        return window;
    }
    QListWidget* list(const QWidget& w, int relay) { return child<QListWidget>(w, QStringLiteral("RelayMapping_%1").arg(relay)); }
    QTimeEdit* picker(const QWidget& w, const QString& name) { return child<QTimeEdit>(w, name); }
    // The relay's checked days as a string of 0 and 1, Sunday first.
    QString relayDays(const QWidget& w, int relay)
    {
        QString s;
        for (int d = 0; d < 7; ++d)
            s += child<QCheckBox>(w, QStringLiteral("chkRelayDays_%1").arg((relay - 1) * 7 + d))->isChecked() ? u'1' : u'0';
        return s;
    }
    QString sensorDays(const QWidget& w)
    {
        QString s;
        for (int d = 0; d < 7; ++d)
            s += child<QCheckBox>(w, QStringLiteral("chkSensorDaysEnabled_%1").arg(d))->isChecked() ? u'1' : u'0';
        return s;
    }
    QList<int> selectedZones(const QWidget& w, int relay)
    {
        QList<int> zones;
        QListWidget* l = list(w, relay);
        for (int i = 0; i < l->count(); ++i) {
            if (l->item(i)->isSelected())
                zones << l->item(i)->data(Qt::UserRole).toInt();
        }
        return zones;
    }
    QStringList items(const QWidget& w, int relay)
    {
        QStringList texts;
        QListWidget* l = list(w, relay);
        for (int i = 0; i < l->count(); ++i)
            texts << l->item(i)->text();
        return texts;
    }
    int documentCount(const frmConsoleControl& w, const char* xpath)
    {
        return int(w.document()->selectNodes(QString::fromLatin1(xpath)).size());
    }
};

TEST_F(ConsoleControlWindow, RelaysByScheduleByMappingWithBothAndWithNeither)
{
    openStation();
    const auto window = open();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Console Control ->  Ashgrove Mill"));

    // Relay 2 maps four zones (one of them not configured), relay 3 two:
    // the window opens without a box.
    EXPECT_TRUE(prompt.texts().isEmpty()) << prompt.texts().join('|').toStdString();
    // A viewer: the day boxes and time pickers show their values and take no
    // input, yet Tab reaches each of them (they are read-only, not disabled).
    for (QCheckBox* box : window->findChildren<QCheckBox*>()) {
        SCOPED_TRACE(box->objectName().toStdString());
        EXPECT_TRUE(box->isEnabled());
        EXPECT_TRUE(box->focusPolicy() & Qt::TabFocus);
        const bool was = box->isChecked();
        QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
        QTest::keyClick(box, Qt::Key_Space);
        box->click(); // as assistive technology presses it
        EXPECT_EQ(box->isChecked(), was);
    }
    for (QTimeEdit* t : window->findChildren<QTimeEdit*>()) {
        SCOPED_TRACE(t->objectName().toStdString());
        EXPECT_TRUE(t->isEnabled());
        EXPECT_TRUE(t->isReadOnly());
        EXPECT_TRUE(t->focusPolicy() & Qt::TabFocus);
        // Up would step a section and 1 would type into it if the picker took input.
        const QTime was = t->time();
        QTest::keyClick(t, Qt::Key_Up);
        QTest::keyClick(t, Qt::Key_1);
        EXPECT_EQ(t->time(), was);
    }

    // Relay 1: schedule Monday to Friday, 6 AM to 6 PM.
    EXPECT_EQ(relayDays(*window, 1), QStringLiteral("0111110"));
    EXPECT_EQ(picker(*window, QStringLiteral("dtRelayOn_1"))->time(), QTime(6, 0));
    EXPECT_EQ(picker(*window, QStringLiteral("dtRelayOff_1"))->time(), QTime(18, 0));
    EXPECT_TRUE(selectedZones(*window, 1).isEmpty());
    // Relay 2: zone mapping; the configured mapped zones are selected, no day.
    EXPECT_EQ(relayDays(*window, 2), QStringLiteral("0000000"));
    EXPECT_EQ(selectedZones(*window, 2), QList<int>({1, 2, 3}));
    // Relay 3: a scheduled day and mapped zones: schedule mode, nothing selected.
    EXPECT_EQ(relayDays(*window, 3), QStringLiteral("0000001"));
    EXPECT_EQ(picker(*window, QStringLiteral("dtRelayOn_3"))->time(), QTime(22, 0));
    EXPECT_EQ(picker(*window, QStringLiteral("dtRelayOff_3"))->time(), QTime(23, 30));
    EXPECT_TRUE(selectedZones(*window, 3).isEmpty());
    // Relay 4: neither.
    EXPECT_EQ(relayDays(*window, 4), QStringLiteral("0000000"));
    EXPECT_TRUE(selectedZones(*window, 4).isEmpty());
    // The text is compared, not the time, to cover the display format with its two leading blanks.
    EXPECT_EQ(picker(*window, QStringLiteral("dtRelayOn_4"))->text(), QStringLiteral("  12:00 AM"));
    for (int r = 1; r <= 4; ++r)
        EXPECT_EQ(list(*window, r)->currentRow(), -1) << r;

    // The window's document follows what it shows.
    EXPECT_EQ(documentCount(*window, "//Relay3/MappedZones/Zone"), 0);
    EXPECT_EQ(documentCount(*window, "//Relay3/MappedZones"), 1);
    // Relay 2 keeps all four mapped zones, including the one that is not configured and so is not
    // selected above.
    EXPECT_EQ(documentCount(*window, "//Relay2/MappedZones/Zone"), 4);
    // In mapping mode each day of relay 2 holds the off word. It is compared in its scrambled
    // form, and the two checks below tie the constants to False and True.
    for (const char* d : DayElements) {
        EXPECT_EQ(window->document()->selectSingleNode(QStringLiteral("//Relay2/RelayAutoTestingSchedule/") + QLatin1String(d) + QStringLiteral("/text()")).text(),
                  frmConsoleControl::DayOffWord);
    }
    EXPECT_EQ(config::unscramble(frmConsoleControl::DayOffWord), QStringLiteral("False"));
    EXPECT_EQ(config::unscramble(frmConsoleControl::DayOnWord), QStringLiteral("True"));
}

TEST_F(ConsoleControlWindow, ZoneListsSensorTabAndTabs)
{
    openStation();
    const auto window = open();
    // Every list: the configured zones in ascending number (the view lists
    // zone 6 before 5), "Z" + number + blank + name, the number attached.
    QStringList expected;
    QList<int> numbers;
    for (int n = 1; n <= 24; ++n) {
        for (const station::ZoneInfo& z : plan.zones) {
            if (z.number == n) {
                expected << QStringLiteral("Z%1 %2").arg(n).arg(z.name);
                numbers << n;
            }
        }
    }
    ASSERT_EQ(expected.size(), 20);
    for (int r = 1; r <= 4; ++r) {
        EXPECT_EQ(items(*window, r), expected) << r;
        EXPECT_EQ(list(*window, r)->selectionMode(), QAbstractItemView::MultiSelection);
        for (int i = 0; i < numbers.size(); ++i)
            EXPECT_EQ(list(*window, r)->item(i)->data(Qt::UserRole).toInt(), numbers[i]);
    }

    // Sensor testing: Sunday, Monday, Wednesday, Friday; every 4 hours from 8 AM to 5 PM.
    EXPECT_EQ(sensorDays(*window), QStringLiteral("1101010"));
    EXPECT_EQ(picker(*window, QStringLiteral("dtSensorInterval"))->text(), QStringLiteral("  04:00"));
    EXPECT_EQ(picker(*window, QStringLiteral("dtStartTime"))->text(), QStringLiteral("  08:00 AM"));
    EXPECT_EQ(picker(*window, QStringLiteral("dtEndTime"))->text(), QStringLiteral("  05:00 PM"));

    auto* tabs = child<QTabWidget>(*window, QStringLiteral("SSTab1"));
    QStringList captions;
    for (int i = 0; i < tabs->count(); ++i)
        captions << tabs->tabText(i);
    EXPECT_EQ(captions, QStringList({"PGM Relay 1", "PGM Relay 2", "PGM Relay 3", "PGM Relay 4", "&Sensor Auto Testing"}));
    EXPECT_EQ(tabs->currentIndex(), 0);
    for (int r = 1; r <= 4; ++r) {
        EXPECT_TRUE(tabs->widget(r - 1)->isAncestorOf(list(*window, r)));
        EXPECT_TRUE(tabs->widget(r - 1)->isAncestorOf(picker(*window, QStringLiteral("dtRelayOff_%1").arg(r))));
        EXPECT_TRUE(tabs->widget(r - 1)->isAncestorOf(child<QCheckBox>(*window, QStringLiteral("chkRelayDays_%1").arg(r * 7 - 1))));
    }
    EXPECT_TRUE(tabs->widget(4)->isAncestorOf(child<QGroupBox>(*window, QStringLiteral("Frame4"))));

    copyHelpBook();
    child<QPushButton>(*window, QStringLiteral("btnHelp"))->click();
    EXPECT_EQ(shownHelpPage(), help::findTopic(1001)->page);
}

TEST_F(ConsoleControlWindow, MappedZonesOutsideTheListSelectNothingAndMeanScheduleMode)
{
    openStation();
    // Rack 0, card 1, zone 1 is zone 1, and the same place in rack 1 is zone 13. The view names 13
    // first, so the list order below shows the sorting.
    const QString z1 = QStringLiteral("Rack0Card1Zone1");
    const QString z13 = QStringLiteral("Rack1Card1Zone1");
    // Rack3Card4Zone1 is mapped but not named in the view. Relay 3 gets 0 for Sunday and 2 for
    // Monday, so only Monday comes out checked.
    writeViews(QString(), zoneNames({{z13, S(QStringLiteral("Kiln"))}, {z1, S(QStringLiteral("Planer"))}}),
               consoleView(relay(1, {}, {QStringLiteral("Rack3Card4Zone1")}) + relay(2, {}, {z13, QStringLiteral("Rack3Card4Zone1")}) + relay(3, {QStringLiteral("0"), QStringLiteral("2")}, {}) + relay(4, {}, {})));
    const auto window = open();
    EXPECT_TRUE(prompt.texts().isEmpty());
    EXPECT_EQ(items(*window, 1), QStringList({"Z1 Planer", "Z13 Kiln"}));
    // Relay 1: its only mapped zone is not listed: schedule mode.
    EXPECT_TRUE(selectedZones(*window, 1).isEmpty());
    // With no listed zone the mapping is dropped from the document as well, whereas relay 2 keeps
    // both entries because one of them is listed.
    EXPECT_EQ(documentCount(*window, "//Relay1/MappedZones/Zone"), 0);
    // Relay 2: the listed one is selected.
    EXPECT_EQ(selectedZones(*window, 2), QList<int>{13});
    EXPECT_EQ(documentCount(*window, "//Relay2/MappedZones/Zone"), 2);
    // Day flags as numbers.
    EXPECT_EQ(relayDays(*window, 3), QStringLiteral("0100000"));
    EXPECT_EQ(picker(*window, QStringLiteral("dtRelayOn_3"))->time(), QTime(7, 0));
    EXPECT_EQ(picker(*window, QStringLiteral("dtRelayOff_3"))->time(), QTime(19, 30));
    EXPECT_EQ(sensorDays(*window), QStringLiteral("1111111"));
    EXPECT_EQ(picker(*window, QStringLiteral("dtEndTime"))->time(), QTime(23, 0));
}

TEST_F(ConsoleControlWindow, FailuresInTheModeStepsStopTheFilling)
{
    openStation();
    const QString z1 = QStringLiteral("Rack0Card1Zone1");
    const QString names = zoneNames({{z1, S(QStringLiteral("Planer"))}});
    const char* const longNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    const struct {
        const char* what;
        QString relays;
        QStringList messages;
        QString relay2Days;
    } cases[] = {
        // Relay 1 in schedule mode without a MappedZones element.
        {"schedule", relay(1, {"True"}, {}, false) + relay(2, {"False", "True"}, {}) + relay(3, {}, {}) + relay(4, {}, {}), {}, QStringLiteral("0100000")},
        // Relay 2 in zone-mapping mode whose days are not named Sun..Sat.
        {"mapping", relay(1, {}, {}) + relay(2, {}, {z1}, true, longNames) + relay(3, {"True"}, {z1}) + relay(4, {}, {}), {}, QStringLiteral("0000000")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeViews(QString(), names, consoleView(c.relays));
        prompt.clear();
        setStatus(QStringLiteral("Loading..."), true);
        const auto window = open();
        QStringList expected = c.messages;
        expected << QStringLiteral("There was an Error with Console Control!\r\nError# 91  Object variable or With block variable not set");
        EXPECT_EQ(prompt.texts(), expected);
        EXPECT_EQ(prompt.shown.last().icon, MsgIcon::Exclamation);
        EXPECT_EQ(statusLabel().text(), QString());
        EXPECT_FALSE(statusLabel().font().bold());
        // What was filled before the failure stays.
        EXPECT_EQ(relayDays(*window, 2), c.relay2Days);
        EXPECT_EQ(items(*window, 4), QStringList{"Z1 Planer"});
        EXPECT_EQ(sensorDays(*window), QStringLiteral("1111111"));
        EXPECT_EQ(child<QTabWidget>(*window, QStringLiteral("SSTab1"))->currentIndex(), 0);
    }
}

TEST_F(ConsoleControlWindow, UnscramblableZoneNameIsReportedOnceForAllFourLists)
{
    openStation();
    // A lone slash cannot be unscrambled. It serves as the name of zone 2 and, through the replace
    // on relay 4's text alone, as that relay's Sunday flag. Zone 2 is named first, so the sorting
    // is covered as well.
    writeViews(QString(),
               zoneNames({{QStringLiteral("Rack0Card1Zone2"), QStringLiteral("/")}, {QStringLiteral("Rack0Card1Zone1"), S(QStringLiteral("Planer"))}}),
               consoleView(relay(1, {}, {}) + relay(2, {}, {}) + relay(3, {}, {}) + relay(4, {QStringLiteral("True")}, {}).replace(S(QStringLiteral("True")), QStringLiteral("/"))));
    const auto window = open();
    // One box is for the name and one for the day; reporting the name anew for each list would
    // give five.
    EXPECT_EQ(prompt.texts(), QStringList({QString::fromLatin1(DecryptionMessage), QString::fromLatin1(DecryptionMessage)}));
    // An unreadable name leaves an entry with the number and the blank, so the zone keeps its
    // place.
    for (int r = 1; r <= 4; ++r)
        EXPECT_EQ(items(*window, r), QStringList({"Z1 Planer", "Z2 "})) << r;
    // The relay day that could not be read is clear; the rest was filled.
    EXPECT_EQ(relayDays(*window, 4), QStringLiteral("0000000"));
    EXPECT_EQ(sensorDays(*window), QStringLiteral("1111111"));
}

TEST_F(ConsoleControlWindow, ChineseInstallationShowsPlainNames)
{
    station::CreateOptions o;
    o.chinese = true;
    openStation(o);
    const auto window = open();
    EXPECT_TRUE(prompt.texts().isEmpty());
    // The expected name comes from the plan, which holds plain texts, so a name left scrambled
    // would differ.
    EXPECT_EQ(items(*window, 2).first(), QStringLiteral("Z1 ") + zone(1).name);
    EXPECT_EQ(selectedZones(*window, 2), QList<int>({1, 2, 3}));
}

} // namespace
