#pragma once
// Collects what libxml2 and libxslt report while a guard is alive, instead
// of letting the libraries print it, and turns it into a Failure.
#include <QString>

namespace tarn::config::detail {

class XmlErrorCapture {
public:
    XmlErrorCapture();
    ~XmlErrorCapture();
    XmlErrorCapture(const XmlErrorCapture&) = delete;
    XmlErrorCapture& operator=(const XmlErrorCapture&) = delete;

    bool hasError() const { return m_code != 0 || !m_messages.isEmpty(); }
    // First libxml2 error code reported, 0 when only libxslt spoke.
    int code() const { return m_code; }
    QString message() const { return m_messages.trimmed(); }

    // Throws a Failure with the collected code (or `fallbackCode`) and text
    // (or `fallbackMessage`).
    [[noreturn]] void raise(int fallbackCode, const QString& fallbackMessage) const;

    void addStructured(int code, const QString& message);
    void addText(const QString& text);

private:
    int m_code = 0;
    QString m_messages;
    void* m_savedStructured;
    void* m_savedStructuredCtx;
    void* m_savedGeneric;
    void* m_savedGenericCtx;
    void* m_savedXslt;
    void* m_savedXsltCtx;
};

} // namespace tarn::config::detail
