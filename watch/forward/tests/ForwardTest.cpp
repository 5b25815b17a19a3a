// The event's message, the outbox and the service's configuration, without
// a broker.
#include "watch/forward/EventMessage.h"
#include "watch/forward/Outbox.h"
#include "watch/forward/Publisher.h"
#include "watch/forward/WatchConfig.h"

#include "platform/Failure.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tarn::forward;

namespace {

TEST(EventMessage, ClassOfCodeAndGroup)
{
    struct Case {
        const char* code;
        int group;
        const char* cls;
    } cases[] = {
        {"01", 0, "alarm"},
        {"02", 3, "alarm"}, // an alarm code wins over a trouble group
        {"2A", 3, "trouble"},
        {"60", 4, "trouble"},
        {"44", 3, "trouble"}, // flow with trouble
        {"1C", 0, "flow"},
        {"1B", 1, "flow"},
        {"10", 0, "zone disabled"},
        {"04", 0, "zone disabled"},
        {"11", 0, "other"},
        {"05", 2, "other"},
        {"1c", 0, "other"}, // the station writes upper case only
        {"", 0, "other"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(eventClass(QString::fromLatin1(c.code), c.group), QString::fromLatin1(c.cls)) << c.code << " group " << c.group;
}

TEST(EventMessage, IsoTimeWithAndWithoutOffset)
{
    const QDateTime when(QDate(2026, 3, 1), QTime(8, 15, 2));
    struct Case {
        std::optional<int> offset;
        int hundredths;
        const char* text;
    } cases[] = {
        {std::nullopt, 7, "2026-03-01T08:15:02.07"},
        {3600, 0, "2026-03-01T08:15:02.00+01:00"},
        {-(4 * 3600 + 30 * 60), 99, "2026-03-01T08:15:02.99-04:30"},
        {0, 50, "2026-03-01T08:15:02.50+00:00"},
        {5 * 3600 + 45 * 60, 150, "2026-03-01T08:15:02.99+05:45"}, // hundredths out of range are held to 99
    };
    for (const Case& c : cases)
        EXPECT_EQ(isoTime(when, c.hundredths, c.offset), QString::fromLatin1(c.text));
    EXPECT_TRUE(isoTime(QDateTime(), 0, 0).isEmpty());
}

TEST(EventMessage, JsonOfAZoneEventAndOfACardEvent)
{
    ForwardedEvent e;
    e.station = QStringLiteral("Line 3 station");
    e.profile = QStringLiteral("Press hall");
    e.number = 9007199254740993LL; // beyond a double's whole numbers
    e.code = QStringLiteral("01");
    e.group = 1;
    e.description = QStringLiteral("Alarm \"A\"");
    e.chineseDescription = QStringLiteral("火警");
    e.card = 7;
    e.zone = 12;
    e.zoneName = QStringLiteral("Dryer 2");
    e.when = QDateTime(QDate(2026, 12, 15), QTime(9, 0, 1));
    e.hundredths = 4;
    e.utcOffsetSeconds = 8 * 3600;
    e.sparks = 3;
    const QByteArray json = eventMessage(e);
    EXPECT_EQ(json, QByteArray(R"({"card":7,"class":"alarm","code":"01","description":"Alarm \"A\"","descriptionChinese":"火警",)"
                               R"("id":"Line 3 station/9007199254740993","number":9007199254740993,"profile":"Press hall",)"
                               R"("sparks":3,"station":"Line 3 station","time":"2026-12-15T09:00:01.04+08:00","zone":12,"zoneName":"Dryer 2"})"));

    ForwardedEvent card;
    card.station = QStringLiteral("S");
    card.number = 5;
    card.code = QStringLiteral("04");
    card.description = QStringLiteral("Card disabled");
    card.when = e.when;
    const QJsonObject o = QJsonDocument::fromJson(eventMessage(card)).object();
    EXPECT_FALSE(o.contains(QStringLiteral("descriptionChinese")));
    EXPECT_TRUE(o.value(QStringLiteral("zone")).isNull());
    EXPECT_TRUE(o.value(QStringLiteral("zoneName")).isNull());
    EXPECT_EQ(o.value(QStringLiteral("time")).toString(), QStringLiteral("2026-12-15T09:00:01.00"));
    EXPECT_EQ(o.value(QStringLiteral("class")).toString(), QStringLiteral("zone disabled"));
    EXPECT_EQ(o.value(QStringLiteral("id")).toString(), QStringLiteral("S/5"));
}

TEST(Topics, ProfileNamesBecomeOneLevel)
{
    EXPECT_EQ(eventsTopic(QStringLiteral("plant/tarn"), QStringLiteral("Hall 1")), QStringLiteral("plant/tarn/Hall 1/events"));
    EXPECT_EQ(stateTopic(QStringLiteral("p"), QStringLiteral("a/b+c#d")), QStringLiteral("p/a_b_c_d/state"));
    EXPECT_EQ(stateTopic(QStringLiteral("p"), QString()), QStringLiteral("p/_/state"));
    EXPECT_EQ(presenceTopic(QStringLiteral("p")), QStringLiteral("p/watch"));
    EXPECT_EQ(stateText(StationState::NotAnswering), QStringLiteral("not answering"));
}

Outbox::Entry entry(const QString& station, qint64 number)
{
    return {station, number, QStringLiteral("t/") + station, QByteArray("payload ") + QByteArray::number(number)};
}

std::vector<std::pair<QString, qint64>> held(const Outbox& outbox)
{
    std::vector<std::pair<QString, qint64>> rows;
    for (const Outbox::Message& m : outbox.next(0, 1000))
        rows.emplace_back(m.station, m.number);
    return rows;
}

TEST(Outbox, KeepsOrderAndRepeatsAcrossReopening)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/state/Tarnwick Remote");
    std::vector<qint64> seqs;
    {
        Outbox outbox(folder, 100, {});
        EXPECT_EQ(outbox.add({entry("A", 1), entry("B", 7), entry("A", 2), entry("B", 8)}), 4);
        EXPECT_EQ(outbox.add(entry("A", 2)), Outbox::Added::Repeat);
        EXPECT_EQ(outbox.add(entry("A", 1)), Outbox::Added::Repeat);
        EXPECT_EQ(outbox.add(entry("A", 3)), Outbox::Added::Taken);
        const auto rows = outbox.next(0, 2);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[1].payload, QByteArray("payload 7"));
        EXPECT_EQ(rows[1].topic, QStringLiteral("t/B"));
        outbox.remove({rows[0].seq, rows[1].seq});
        EXPECT_EQ(outbox.count(), 3);
        EXPECT_EQ(QFile::permissions(folder) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    }
    Outbox again(folder, 100, {});
    EXPECT_EQ(again.count(), 3);
    using Held = std::vector<std::pair<QString, qint64>>;
    EXPECT_EQ(held(again), (Held{{"A", 2}, {"B", 8}, {"A", 3}}));
    // Sent and removed events are still known as taken.
    EXPECT_EQ(again.lastTaken(QStringLiteral("B")), 8);
    EXPECT_EQ(again.lastTaken(QStringLiteral("C")), std::nullopt);
    EXPECT_EQ(again.add(entry("B", 7)), Outbox::Added::Repeat);
    EXPECT_EQ(again.count(), 3);
}

// A station whose database was replaced goes on under "<key>#<n>", kept
// across reopening; another station whose folder starts alike, or has a
// "#" of its own, is not mistaken for one of its identities.
TEST(Outbox, ARenewedIdentityIsKeptAndNotConfusedWithOtherStations)
{
    QTemporaryDir dir;
    {
        Outbox outbox(dir.path(), 100, {});
        EXPECT_EQ(outbox.identity(QStringLiteral("/s/A")), QStringLiteral("/s/A"));
        EXPECT_EQ(outbox.add({entry("/s/A", 40), entry("/s/A#x", 5), entry("/s/AB", 9)}), 3);
        EXPECT_EQ(outbox.renewIdentity(QStringLiteral("/s/A"), 2), QStringLiteral("/s/A#2"));
        EXPECT_EQ(outbox.lastTaken(QStringLiteral("/s/A#2")), 2);
        EXPECT_EQ(outbox.add(entry("/s/A#2", 3)), Outbox::Added::Taken);
    }
    Outbox again(dir.path(), 100, {});
    EXPECT_EQ(again.identity(QStringLiteral("/s/A")), QStringLiteral("/s/A#2"));
    EXPECT_EQ(again.renewIdentity(QStringLiteral("/s/A"), 0), QStringLiteral("/s/A#3"));
    EXPECT_EQ(again.identity(QStringLiteral("/s/A")), QStringLiteral("/s/A#3"));
    EXPECT_EQ(again.identity(QStringLiteral("/s/AB")), QStringLiteral("/s/AB"));
    EXPECT_EQ(again.identity(QStringLiteral("/s/A#x")), QStringLiteral("/s/A#x"));
    EXPECT_EQ(again.lastTaken(QStringLiteral("/s/A")), 40);
}

TEST(Outbox, FullSaysSoOnceAndKeepsTheOldest)
{
    QTemporaryDir dir;
    QStringList log;
    Outbox outbox(dir.path(), 3, [&](const QString& line) { log.append(line); });
    // A batch is taken up to the bound; the caller learns where it stopped.
    EXPECT_EQ(outbox.add({entry("A", 1), entry("A", 2), entry("B", 1), entry("A", 3), entry("B", 2)}), 3);
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains(QStringLiteral("is full (3 events)"))) << log[0].toStdString();
    EXPECT_EQ(outbox.add(entry("A", 3)), Outbox::Added::Full);
    EXPECT_EQ(outbox.add(entry("A", 1)), Outbox::Added::Repeat); // a repeat is no new event
    EXPECT_EQ(log.size(), 1);
    using Held = std::vector<std::pair<QString, qint64>>;
    EXPECT_EQ(held(outbox), (Held{{"A", 1}, {"A", 2}, {"B", 1}}));
    // A refused event was not taken: it is offered again later.
    EXPECT_EQ(outbox.lastTaken(QStringLiteral("A")), 2);

    outbox.remove({outbox.next(0, 1)[0].seq});
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[1].contains(QStringLiteral("has room again"))) << log[1].toStdString();
    EXPECT_EQ(outbox.add(entry("A", 3)), Outbox::Added::Taken);
    EXPECT_EQ(outbox.add(entry("B", 2)), Outbox::Added::Full);
    EXPECT_EQ(log.size(), 3);

    // A full outbox opened again says so at once.
    QStringList later;
    Outbox reopened(dir.path(), 3, [&](const QString& line) { later.append(line); });
    EXPECT_EQ(later.size(), 1);
}

TEST(Outbox, FolderThatCannotBeMadeIsAFailure)
{
    QTemporaryDir dir;
    QFile file(dir.path() + QStringLiteral("/plain"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    try {
        Outbox outbox(file.fileName() + QStringLiteral("/outbox"), 10, {});
        FAIL() << "opened";
    } catch (const tarn::Failure& f) {
        EXPECT_TRUE(f.description().contains(file.fileName())) << f.description().toStdString();
    }
}

TEST(Outbox, DefaultFolderFollowsXdgStateHome)
{
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", "/var/lib/x");
    EXPECT_EQ(Outbox::defaultFolder(), QStringLiteral("/var/lib/x/Tarnwick Remote"));
    qputenv("XDG_STATE_HOME", "relative"); // not absolute: ignored, as the XDG rules say
    EXPECT_EQ(Outbox::defaultFolder(), QDir::homePath() + QStringLiteral("/.local/state/Tarnwick Remote"));
    qputenv("XDG_STATE_HOME", saved);
}

TEST(WatchConfig, GoodFile)
{
    QTemporaryDir dir;
    const QString ca = dir.path() + QStringLiteral("/ca.crt");
    QFile f(ca);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QByteArray text = "# the plant's broker\n"
                            "[Broker]\n"
                            "host = mqtt.plant.example\n"
                            "protocol = 5\n"
                            "username = watch\n"
                            "password_file = /etc/tarnwick-remote/mqtt-password\n"
                            "reconnect_min = 0.5\n"
                            "reconnect_max = 120\n"
                            "; TLS\n"
                            "[tls]\n"
                            "ca_file = "
        + QFile::encodeName(ca) + "\n"
                                  "[topics]\n"
                                  "prefix = plant/sparks\n"
                                  "[outbox]\n"
                                  "folder = /var/lib/tarnwick-watch/\n"
                                  "bound = 5000\n"
                                  "[settings]\n"
                                  "store = /var/lib/tarnwick-watch/settings.ini\n"
                                  "customer_ini = /etc/tarnwick-remote/Customer.ini\n";
    const WatchConfigResult r = parseWatchConfig(text, QStringLiteral("watch.conf"));
    EXPECT_TRUE(r.errors.isEmpty()) << r.errors.join(QLatin1Char('\n')).toStdString();
    const WatchConfig& c = r.config;
    EXPECT_EQ(c.broker.host, QStringLiteral("mqtt.plant.example"));
    EXPECT_EQ(c.broker.port, 8883); // TLS without a port
    EXPECT_EQ(c.broker.protocol, 5);
    EXPECT_EQ(c.broker.username, QStringLiteral("watch"));
    EXPECT_EQ(c.broker.passwordFile, QStringLiteral("/etc/tarnwick-remote/mqtt-password"));
    EXPECT_EQ(c.broker.reconnectMinMs, 500);
    EXPECT_EQ(c.broker.reconnectMaxMs, 120000);
    EXPECT_EQ(c.broker.caFile, ca);
    EXPECT_EQ(c.broker.prefix, QStringLiteral("plant/sparks"));
    EXPECT_EQ(c.outboxFolder, QStringLiteral("/var/lib/tarnwick-watch"));
    EXPECT_EQ(c.outboxBound, 5000);
    EXPECT_EQ(c.settingsStore, QStringLiteral("/var/lib/tarnwick-watch/settings.ini"));
    EXPECT_EQ(c.customerIni, QStringLiteral("/etc/tarnwick-remote/Customer.ini"));

    const WatchConfigResult defaults = parseWatchConfig("", QStringLiteral("watch.conf"));
    EXPECT_TRUE(defaults.errors.isEmpty());
    EXPECT_EQ(defaults.config.broker.port, 1883);
    EXPECT_EQ(defaults.config.broker.protocol, 4);
    EXPECT_EQ(defaults.config.outboxBound, 1000000);
    EXPECT_TRUE(defaults.config.outboxFolder.isEmpty());
}

TEST(WatchConfig, ShippedSampleReadsAsTheDefaults)
{
    const WatchConfigResult read = readWatchConfig(QStringLiteral(TARN_SOURCE_DIR "/packaging/watch.conf"));
    EXPECT_TRUE(read.errors.isEmpty()) << read.errors.join(QLatin1Char('\n')).toStdString();
    const BrokerSettings defaults;
    EXPECT_EQ(read.config.broker.host, defaults.host);
    EXPECT_EQ(read.config.broker.port, defaults.port);
    EXPECT_EQ(read.config.broker.prefix, defaults.prefix);
    EXPECT_TRUE(read.config.settingsStore.isEmpty());
    EXPECT_TRUE(read.config.customerIni.isEmpty());
}

TEST(WatchConfig, BadValuesAreNamedWithTheirLine)
{
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"[broker]\nport = 0\n", "watch.conf line 2: port \"0\" is not a whole number from 1 to 65535."},
        {"[broker]\nport = 1883x\n", "watch.conf line 2: port \"1883x\" is not a whole number from 1 to 65535."},
        {"[broker]\nprotocol = 3\n", "watch.conf line 2: protocol \"3\" is neither 3.1.1 nor 5."},
        {"[broker]\nhost =\n", "watch.conf line 2: host \"\" is not a host name or address."},
        {"[broker]\nreconnect_min = -1\n", "watch.conf line 2: reconnect_min \"-1\" is not a number of seconds from 0.01 to 3600."},
        {"[broker]\nreconnect_min = 10\nreconnect_max = 2\n", "watch.conf: reconnect_max is less than reconnect_min."},
        {"[broker]\npasword_file = /x\n", "watch.conf line 2: [broker] has no setting \"pasword_file\"."},
        {"[broker]\npassword_file = secret.txt\nusername = u\n", "watch.conf line 2: password_file \"secret.txt\" is not an absolute path."},
        {"[broker]\npassword_file = /etc/p\n", "watch.conf: password_file needs a username."},
        {"[tls]\nca_file = /nonexistent/ca.crt\n", "watch.conf line 2: ca_file /nonexistent/ca.crt is not a file this service can read."},
        {"[topics]\nprefix = plant/#\n", "watch.conf line 2: prefix \"plant/#\" is not a topic prefix: it must not be empty, contain \"+\" or \"#\", begin with \"$\" or begin or end with \"/\"."},
        {"[topics]\nprefix = /plant\n", "watch.conf line 2: prefix \"/plant\" is not a topic prefix: it must not be empty, contain \"+\" or \"#\", begin with \"$\" or begin or end with \"/\"."},
        {"[outbox]\nbound = 0\n", "watch.conf line 2: bound \"0\" is not a whole number from 1 to 1000000000."},
        {"[outbox]\nbound = many\n", "watch.conf line 2: bound \"many\" is not a whole number from 1 to 1000000000."},
        {"host = x\n", "watch.conf line 1: \"host\" stands before any section."},
        {"\n[brokers]\nhost = x\n", "watch.conf line 2: there is no section [brokers]."},
        {"[broker\n", "watch.conf line 1: \"[broker\" is not a section heading."},
        {"[broker]\nhost\n", "watch.conf line 2: \"host\" is not a \"key = value\" line."},
    };
    for (const Case& c : cases) {
        const WatchConfigResult r = parseWatchConfig(c.text, QStringLiteral("watch.conf"));
        EXPECT_EQ(r.errors, QStringList{QString::fromUtf8(c.message)}) << c.text;
    }

    // Every bad line is named, not only the first; a good line still counts.
    const WatchConfigResult r = parseWatchConfig("[broker]\nport = x\nhost = h\nkeepalive = 1\n", QStringLiteral("w"));
    EXPECT_EQ(r.errors.size(), 2);
    EXPECT_EQ(r.config.broker.host, QStringLiteral("h"));

    const WatchConfigResult missing = readWatchConfig(QStringLiteral("/nonexistent/watch.conf"));
    ASSERT_EQ(missing.errors.size(), 1);
    EXPECT_TRUE(missing.errors[0].startsWith(QStringLiteral("The configuration file /nonexistent/watch.conf cannot be read")));
}

TEST(WatchConfig, PasswordFileReadableOnlyByTheService)
{
    QTemporaryDir dir;
    struct Case {
        QFileDevice::Permissions mode;
        const char* content;
        const char* password; // null: refused
        const char* message;
    } cases[] = {
        {QFileDevice::ReadOwner | QFileDevice::WriteOwner, "s3cret pass\n", "s3cret pass", ""},
        {QFileDevice::ReadOwner, "crlf\r\nsecond line\n", "crlf", ""},
        {QFileDevice::ReadOwner | QFileDevice::ReadGroup, "x\n", nullptr, "(mode 0440)"},
        {QFileDevice::ReadOwner | QFileDevice::ReadOther, "x\n", nullptr, "(mode 0404)"},
        {QFileDevice::ReadOwner | QFileDevice::WriteGroup, "x\n", nullptr, "(mode 0420)"},
        {QFileDevice::ReadOwner, "\n", nullptr, "is empty"},
    };
    int i = 0;
    for (const Case& c : cases) {
        const QString file = dir.path() + QStringLiteral("/password%1").arg(i++);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
        f.close();
        ASSERT_TRUE(QFile::setPermissions(file, c.mode));
        QString password;
        const QString message = readPasswordFile(file, &password);
        if (c.password) {
            EXPECT_EQ(message, QString()) << c.content;
            EXPECT_EQ(password, QString::fromUtf8(c.password));
        } else {
            EXPECT_TRUE(message.contains(QString::fromUtf8(c.message))) << message.toStdString();
            EXPECT_TRUE(message.contains(file)) << message.toStdString();
            EXPECT_TRUE(password.isEmpty());
        }
    }
    QString password;
    EXPECT_TRUE(readPasswordFile(dir.path() + QStringLiteral("/none"), &password).contains(QStringLiteral("cannot be read")));
    EXPECT_TRUE(readPasswordFile(dir.path(), &password).contains(QStringLiteral("is not a regular file")));
}

} // namespace
