#pragma once
// Printers: the installed printers, the program's current printer, print
// jobs of text lines in chosen fonts, and the parallel port as a device path.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

class QPainter;
class QPagedPaintDevice;

namespace tarn {

struct PrintFont {
    QString name = QStringLiteral("Courier");
    int size = 8; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool operator==(const PrintFont&) const = default;
};

// One document on one printer. Lines are printed top down, each starting at
// the job's left position; a line that does not fit on the page starts the
// next one. Failures are thrown as tarn::Failure.
class PrintJob {
public:
    virtual ~PrintJob() = default;
    virtual void setFont(const PrintFont& font) = 0;
    // Prints one line; an empty text is an empty line of the current font.
    virtual void printLine(const QString& text) = 0;
    // Ends the page: the next line printed starts a new page. A page break
    // after the last line adds no blank page.
    virtual void newPage() = 0;
    // Ends the document: it goes to the printer.
    virtual void end() = 0;
    // Discards the document: nothing of it is printed.
    virtual void abort() = 0;
};

// A document whose pages the program lays out itself (the printed report):
// a painter already begun on the printer's paged device. Failures are
// thrown as tarn::Failure.
class PageJob {
public:
    virtual ~PageJob() = default;
    virtual QPainter& painter() = 0;
    virtual QPagedPaintDevice& device() = 0;
    // Ends the document: it goes to the printer.
    virtual void end() = 0;
    // Discards the document: nothing of it is printed.
    virtual void abort() = 0;
};

class Printers {
public:
    virtual ~Printers() = default;

    // The names of the installed printers in the system's order, and the
    // system's default printer (empty when there is none).
    virtual QStringList names() const = 0;
    virtual QString defaultName() const = 0;
    // Starts a document on the named printer. `copies` is the number of
    // copies the printer makes of the document; `leftInches` the horizontal
    // position where every line starts. Throws when the printer cannot print.
    virtual std::unique_ptr<PrintJob> begin(const QString& printer, int copies, double leftInches) = 0;
    // Starts a document painted page by page on the named printer, `copies`
    // copies. Throws when the printer cannot print (this one always does).
    virtual std::unique_ptr<PageJob> beginPages(const QString& printer, int copies);
    // Writes `bytes` to a device (a parallel port such as /dev/lp0): opened
    // for writing (never created), written, closed. Throws a Failure with
    // the system's error number.
    virtual void writeDevice(const QString& path, const QByteArray& bytes);

    // ---- the program's current printer ---------------------------------------------
    // The printer chosen by name, or the system default while none is chosen.
    QString current() const { return m_current.isEmpty() ? defaultName() : m_current; }
    // Makes the installed printer of that exact name the current printer;
    // false (and no change) when none is installed under that name.
    bool choose(const QString& name);
    // At least one installed printer with a non-empty name.
    bool anyInstalled() const;
    // Copies and horizontal print position (inches) of the current printer.
    int copies = 1;
    double leftInches = 0;

private:
    QString m_current;
};

// The device writer behind Printers::writeDevice.
void writeToDevice(const QString& path, const QByteArray& bytes);

namespace err {
constexpr long PrinterError = 482; // the printer cannot print
}

} // namespace tarn
