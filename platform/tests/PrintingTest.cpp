// Print jobs drawn on a PDF file and read back, and the device writer of
// the parallel port.
#include "platform/Failure.h"
#include "platform/QtPrinting.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>

using namespace tarn;

namespace {

// Runs a tool for at most 30 seconds and returns only its standard output. A tool that cannot
// start gives an empty string, which the two helpers below turn into -1 pages or an empty word
// list, so the expectations fail instead of passing by accident.
QString run(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

int pages(const QString& pdf)
{
    for (const QString& line : run("pdfinfo", {pdf}).split('\n'))
        if (line.startsWith("Pages:"))
            return line.mid(6).trimmed().toInt();
    return -1;
}

QStringList words(const QString& pdf)
{
    return run("pdftotext", {pdf, "-"}).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
}

TEST(PrintJobTest, LinesThatDoNotFitStartTheNextPageAndATrailingBreakAddsNoPage)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("long.pdf");
    auto job = QtPrintJob::toPdf(file, 1, 1.0);
    job->setFont(PrintFont{"Courier", 12, false, false, false});
    QStringList expected;
    for (int i = 1; i <= 150; ++i) {
        job->printLine(QStringLiteral("line%1").arg(i));
        expected << QStringLiteral("line%1").arg(i);
    }
    // Nothing is printed after this break, so it must not open a page of its own.
    job->newPage();
    EXPECT_FALSE(QFile::exists(file)) << "the file appears when the job ends";
    job->end();
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_FALSE(QFile::exists(file + ".part"));
    EXPECT_EQ(words(file), expected);
    // At about 55 lines a page, 150 lines fill pages of 55, 55 and 40. A page for the trailing
    // break would make it four.
    EXPECT_EQ(pages(file), 3) << "about 55 lines of 12 points on a page";
}

TEST(PrintJobTest, PageBreaksTabsAndEmptyLines)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("breaks.pdf");
    auto job = QtPrintJob::toPdf(file, 1, 0.5);
    job->printLine("first\tpage");
    job->printLine(QString());
    job->newPage();
    job->newPage(); // a second break before any line is still one break
    job->printLine("second");
    job->end();
    EXPECT_EQ(pages(file), 2);
    const QString text = run("pdftotext", {"-layout", file, "-"});
    // "first" is five characters wide, so reaching column 8 takes three spaces. The -layout option
    // keeps that spacing in the extracted text.
    EXPECT_TRUE(text.contains("first   page")) << text.toStdString(); // the tab reaches column 8
}

TEST(PrintJobTest, AnAbortedOrUnendedJobLeavesNoFile)
{
    QTemporaryDir dir;
    const QString aborted = dir.filePath("aborted.pdf");
    auto job = QtPrintJob::toPdf(aborted, 1, 1.0);
    job->printLine("discarded");
    job->abort();
    // After abort() a further line is an error, not something silently dropped.
    EXPECT_THROW(job->printLine("after"), Failure);
    job.reset();
    const QString dropped = dir.filePath("dropped.pdf");
    // The job is a temporary destroyed at the end of this statement, with neither end() nor
    // abort() called, so its destruction alone must leave no file.
    QtPrintJob::toPdf(dropped, 1, 1.0)->printLine("never ended");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{});

    // A folder that does not exist is reported by toPdf itself, before any line is printed.
    EXPECT_THROW(QtPrintJob::toPdf(dir.filePath("no/such/folder/x.pdf"), 1, 1.0), Failure);
}

TEST(DeviceWriterTest, WritesExactBytesToAnExistingDeviceOnly)
{
    QTemporaryDir dir;
    const QString port = dir.filePath("lp0");
    try {
        writeToDevice(port, "x");
        ADD_FAILURE() << "a missing device is an error";
    } catch (const Failure& f) {
        EXPECT_EQ(f.number(), ENOENT);
        EXPECT_EQ(f.description(), "No such file or directory");
    }
    EXPECT_FALSE(QFile::exists(port)) << "never created";

    // Creates the empty file that plays the device; the temporary object closes it again at once.
    QFile(port).open(QIODevice::WriteOnly);
    writeToDevice(port, "    Zone 3  Alarm\r\n");
    // The length is given because the bytes hold a NUL. Taken as a plain C string they would end
    // after two bytes, before "tail".
    writeToDevice(port, QByteArray("\x1b@\0tail", 7));
    QFile f(port);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // 19 bytes from the first call and 7 from the second: a later write adds to what is there, and
    // line ends and the NUL pass unchanged.
    EXPECT_EQ(f.readAll(), QByteArray("    Zone 3  Alarm\r\n\x1b@\0tail", 26));

    try {
        writeToDevice(dir.path(), "x");
        ADD_FAILURE() << "a folder is no device";
    } catch (const Failure& e) {
        EXPECT_EQ(e.number(), EISDIR);
    }
}

} // namespace
