#pragma once
// Configuration windows on real station folders over a running main window:
// the shell fixture (program folder, settings store with one profile,
// recording fakes for message boxes) and the main window started on it,
// which the windows reach everything through. Hand-written views replace a
// station's configuration where a test needs a shape the station tool never
// writes.
#include "config/TextScrambler.h"
#include "data/CBrandvaleServer.h"
#include "data/InstallationViews.h"
#include "shell/tests/ShellFixture.h"
#include "help/HelpTopics.h"
#include "help/frmHelp.h"
#include "tools/station/Installation.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QFont>
#include <QLabel>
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

// Scrambled as the station stores its texts.
inline QString S(const QString& plain)
{
    return config::scramble(plain);
}

class WindowFixture : public ShellFixture {
protected:
    // A station made by the station tool, used as profile 1, and the main
    // window started on it (the facade up, the zone names read).
    CBrandvaleServer& openStation(const station::CreateOptions& o = {})
    {
        options = o;
        folder = station(QStringLiteral("Mill"), o);
        addProfile(QStringLiteral("Ashgrove Mill"), folder);
        useProfile(1);
        plan = station::buildInstallation(o);
        start();
        form->resize(1200, 900);
        server = &form->server();
        prompt.clear();
        return *server;
    }

    // The main window's status label, as a window's error report leaves it.
    QLabel& statusLabel() const { return *form->findChild<QLabel*>(QStringLiteral("Label1")); }
    void setStatus(const QString& text, bool bold)
    {
        form->setStatusLabel(text);
        form->setStatusLabelBold(bold);
    }

    // The page the help viewer shows, "" while it is closed. The program
    // folder gets the help book first.
    void copyHelpBook() const
    {
        const QString book = qEnvironmentVariable("TARN_BIN_DIR") + QStringLiteral("/help");
        QDir().mkpath(programFolder() + QStringLiteral("/help"));
        for (const QString& name : QDir(book).entryList(QDir::Files))
            QFile::copy(book + QLatin1Char('/') + name, programFolder() + QStringLiteral("/help/") + name);
    }
    QString shownHelpPage() const
    {
        const help::frmHelp* viewer = form->helpViewer();
        if (!viewer || !viewer->isVisible())
            return QString();
        return QFileInfo(viewer->currentSource().toLocalFile()).fileName();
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
        // The station's worker reads the changed configuration when it next
        // looks at the files.
        clock.current = clock.current.addMSecs(InstallationReader::LookEveryMs);
        tick();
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

    CBrandvaleServer* server = nullptr;
    station::CreateOptions options;
    station::Installation plan;
    QString folder;
};

} // namespace tarn::testing
