#pragma once
// A main window on one station with two installed printers whose output is
// real PDF files, read back with pdftotext.
#include "shell/tests/ShellFixture.h"
#include "platform/QtPrinting.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace tarn::testing {

// The fake clock's moment as a printed line shows it.
inline const QString When = QStringLiteral("06/14/2011 10:08:03:00");

inline QString blanks(int n) { return QString(n, QLatin1Char(' ')); }

class PrintFixture : public ShellFixture {
protected:
    PrintFixture()
    {
        printers.installed = {QStringLiteral("Office Laser"), QStringLiteral("Back Office")};
        printers.defaultPrinter = QStringLiteral("Office Laser");
        QDir().mkpath(pdfFolder());
        printers.output = [this](const QString& printer, int copies, double leftInches) {
            const QString file = pdfFolder() + QStringLiteral("/%1-%2.pdf").arg(printer).arg(printers.jobs.size() + 1);
            pdfs.append(file);
            return QtPrintJob::toPdf(file, copies, leftInches);
        };
    }

    QString pdfFolder() const { return root.filePath(QStringLiteral("printed")); }

    // Station "a" (default customer) as the profile in use, live printing
    // and the given mode stored, and the main window started.
    RecordingForm& beginPrinting(bool dotMatrix = false, const QString& printer = QStringLiteral("Back Office"))
    {
        dir = station(QStringLiteral("a"));
        addProfile(QStringLiteral("Mill A"), dir);
        useProfile(1);
        setSetting(QStringLiteral("LivePrint"), QStringLiteral("Enabled"), QStringLiteral("True"));
        setSetting(QStringLiteral("Printer"), QStringLiteral("DotMatrix"), dotMatrix ? QStringLiteral("True") : QStringLiteral("False"));
        setSetting(QStringLiteral("Printer"), QStringLiteral("Printer"), printer);
        RecordingForm& f = start();
        f.printForReal = true;
        EXPECT_TRUE(prompt.shown.isEmpty()) << prompt.texts().join(QLatin1Char('|')).toStdString();
        return f;
    }

    // The text of a PDF as pdftotext lays it out, one entry per line,
    // trailing blanks and the form feeds between pages removed.
    static QStringList pdfLines(const QString& file)
    {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
        if (!p.waitForFinished(30000) || p.exitCode() != 0)
            return {QStringLiteral("<pdftotext failed: %1>").arg(QString::fromLocal8Bit(p.readAllStandardError()))};
        QStringList lines;
        for (QString line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
            line.remove(QLatin1Char('\f'));
            while (line.endsWith(QLatin1Char(' ')))
                line.chop(1);
            lines << line;
        }
        while (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    static int pdfPages(const QString& file)
    {
        QProcess p;
        p.start(QStringLiteral("pdfinfo"), {file});
        p.waitForFinished(30000);
        for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("Pages:")))
                return line.mid(6).trimmed().toInt();
        return -1;
    }
    // Lines without blanks, so that layout spacing does not matter.
    static QStringList squeezed(const QStringList& lines)
    {
        QStringList out;
        for (QString line : lines) {
            line.remove(QLatin1Char(' '));
            if (!line.isEmpty())
                out << line;
        }
        return out;
    }
    static QString squeeze(QString text)
    {
        return text.remove(QLatin1Char(' ')).remove(QStringLiteral("\r\n"));
    }

    QString dir;
    QStringList pdfs;
};

} // namespace tarn::testing
