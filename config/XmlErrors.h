#pragma once
// Collects what libxml2 and libxslt report while a guard is alive, instead
// of letting the libraries print it, and turns it into a Failure.
#include <QList>
#include <QString>

namespace tarn::config::detail {

class XmlErrorCapture {
public:
    // Reports named one by one in a failure's description; the rest are
    // counted ("… and N more").
    static constexpr int ShownReports = 3;

    XmlErrorCapture();
    ~XmlErrorCapture();
    XmlErrorCapture(const XmlErrorCapture&) = delete;
    XmlErrorCapture& operator=(const XmlErrorCapture&) = delete;

    bool hasError() const { return m_code != 0 || !m_reports.isEmpty() || !m_pending.trimmed().isEmpty(); }
    // First libxml2 error code reported, 0 when only libxslt spoke.
    int code() const { return m_code; }
    // One line per report, each with the file and line it concerns where
    // the library named them ("/x/TarnConfig.xml line 4: ..."); a report
    // made again and again is given once with its count ("(96 times)"), and
    // after the first ShownReports the rest are counted.
    QString message() const;

    // Throws a Failure with the collected code (or `fallbackCode`) and text
    // (or `fallbackMessage`).
    [[noreturn]] void raise(int fallbackCode, const QString& fallbackMessage) const;

    // A libxml2 error; `file` may be empty and `line` 0 when unknown.
    void addStructured(int code, const QString& message, const QString& file = QString(), int line = 0);
    // Text printed by either library, possibly in pieces of a line.
    void addText(const QString& text);

private:
    struct Report {
        QString text;
        int count = 1;
    };
    void addReport(const QString& text);
    void takeLine(const QString& line);
    QList<Report> reportsWithPending() const;

    int m_code = 0;
    QList<Report> m_reports;
    QString m_pending; // text after the last line break
    QString m_place;   // "file F line N" of libxslt's last error header
    void* m_savedStructured;
    void* m_savedStructuredCtx;
    void* m_savedGeneric;
    void* m_savedGenericCtx;
    void* m_savedXslt;
    void* m_savedXsltCtx;
};

} // namespace tarn::config::detail
