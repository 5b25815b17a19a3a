#pragma once
// Configuration windows on real station folders: a program folder, a
// settings store with one profile, the facade started on it, recording
// fakes for message boxes and the main window's status area, and a stand-in
// main window to centre on. Hand-written views replace a station's
// configuration where a test needs a shape the station tool never writes.
#include "config/TextScrambler.h"
#include "data/tests/DataFixture.h"
#include "tools/station/Installation.h"

#include <QApplication>
#include <QFile>
#include <QWidget>
#include <gtest/gtest.h>

QT_BEGIN_NAMESPACE
// Readable texts in test failures.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace tarn::testing {

inline QApplication& application()
{
    static int argc = 1;
    static char name[] = "views_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = QApplication::instance() ? nullptr : new QApplication(argc, argv);
    (void)app;
    return *qobject_cast<QApplication*>(QCoreApplication::instance());
}

// Scrambled as the station stores its texts.
inline QString S(const QString& plain)
{
    return config::scramble(plain);
}

class WindowFixture : public ::testing::Test, public DataFixture {
protected:
    WindowFixture()
    {
        application();
        mainWindow.resize(1200, 900);
    }

    // A station made by the station tool, used as profile 1, with the
    // facade started and the zone names read as the main window does.
    CBrandvaleServer& openStation(const station::CreateOptions& o = {})
    {
        options = o;
        folder = station(QStringLiteral("Mill"), o);
        addProfile(QStringLiteral("Ashgrove Mill"), folder);
        useProfile(1);
        shell.chinese = o.chinese;
        plan = station::buildInstallation(o);
        CBrandvaleServer& server = start();
        server.InitializeZoneName();
        return server;
    }

    // The zone as the station tool planned it, texts plain.
    const station::ZoneInfo& zone(int number) const
    {
        for (const station::ZoneInfo& z : plan.zones) {
            if (z.number == number)
                return z;
        }
        throw std::runtime_error("no such zone");
    }

    // Replaces the station's configuration with hand-written views: each
    // style sheet copies its view out of TarnConfig.xml unchanged.
    void writeViews(const QString& zoneConfig, const QString& zoneControl, const QString& consoleControl)
    {
        writeFile(QStringLiteral("TarnConfig.xml"),
                  QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!--Test Mill+Portland, Oregon-->\n<Views>")
                      + zoneConfig + zoneControl + consoleControl + QStringLiteral("</Views>"));
        for (const char* view : {"ZoneConfig", "ZoneControl", "ConsoleControl", "ZoneList"}) {
            writeFile(QLatin1String(view) + QStringLiteral(".xsl"),
                      QStringLiteral("<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                                     "<xsl:output method=\"xml\" encoding=\"UTF-8\"/>"
                                     "<xsl:template match=\"/\"><xsl:copy-of select=\"Views/%1\"/></xsl:template>"
                                     "</xsl:stylesheet>")
                          .arg(QLatin1String(view)));
        }
        tick(); // the station's worker reads the changed configuration
        server->InitializeZoneName();
    }

    void writeFile(const QString& name, const QString& text) const
    {
        QFile f(folder + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    }

    template <typename T>
    T* child(const QWidget& window, const QString& name) const
    {
        T* found = window.findChild<T*>(name);
        if (found == nullptr)
            ADD_FAILURE() << "no control " << name.toStdString();
        return found;
    }

    static constexpr const char* DecryptionMessage = "There is a DecryptiOn Error with Configuration File!\r\nPlease Contact Ashdown's for Technical Assistance.";

    QWidget mainWindow;
    station::CreateOptions options;
    station::Installation plan;
    QString folder;
};

} // namespace tarn::testing
