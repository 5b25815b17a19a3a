#include "config/XmlErrors.h"

#include "platform/Failure.h"

#include <libxml/xmlerror.h>
#include <libxml/globals.h>
#include <libxslt/xsltutils.h>

#include <QCoreApplication>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace tarn::config::detail {

namespace {

void onStructured(void* ctx, xmlErrorPtr error)
{
    if (ctx == nullptr || error == nullptr)
        return;
    auto* capture = static_cast<XmlErrorCapture*>(ctx);
    // Warnings do not make an operation fail.
    if (error->level == XML_ERR_WARNING)
        return;
    capture->addStructured(error->code, QString::fromUtf8(error->message ? error->message : ""),
                           error->file ? QString::fromUtf8(error->file) : QString(), error->line);
}

void onGeneric(void* ctx, const char* format, ...)
{
    if (ctx == nullptr || format == nullptr)
        return;
    // A piece longer than 2047 bytes is cut; vsnprintf still ends it with a zero.
    char buffer[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    static_cast<XmlErrorCapture*>(ctx)->addText(QString::fromUtf8(buffer));
}

} // namespace

XmlErrorCapture::XmlErrorCapture()
{
    m_savedStructured = reinterpret_cast<void*>(xmlStructuredError);
    m_savedStructuredCtx = xmlStructuredErrorContext;
    m_savedGeneric = reinterpret_cast<void*>(xmlGenericError);
    m_savedGenericCtx = xmlGenericErrorContext;
    m_savedXslt = reinterpret_cast<void*>(xsltGenericError);
    m_savedXsltCtx = xsltGenericErrorContext;
    // The capture passes itself as the context, which the handlers cast back, so it must stay at
    // the same address until the destructor has restored the old ones.
    xmlSetStructuredErrorFunc(this, &onStructured);
    xmlSetGenericErrorFunc(this, &onGeneric);
    xsltSetGenericErrorFunc(this, &onGeneric);
}

XmlErrorCapture::~XmlErrorCapture()
{
    xmlSetStructuredErrorFunc(m_savedStructuredCtx, reinterpret_cast<xmlStructuredErrorFunc>(m_savedStructured));
    xmlSetGenericErrorFunc(m_savedGenericCtx, reinterpret_cast<xmlGenericErrorFunc>(m_savedGeneric));
    xsltSetGenericErrorFunc(m_savedXsltCtx, reinterpret_cast<xmlGenericErrorFunc>(m_savedXslt));
}

void XmlErrorCapture::addStructured(int code, const QString& message, const QString& file, int line)
{
    if (m_code == 0)
        m_code = code;
    const QString text = message.simplified();
    if (file.isEmpty())
        addReport(text);
    else if (line > 0)
        addReport(QCoreApplication::translate("tarn::config::detail::XmlErrorCapture", "%1 line %2: %3").arg(file).arg(line).arg(text));
    else
        addReport(file + QStringLiteral(": ") + text);
}

void XmlErrorCapture::addText(const QString& text)
{
    // The libraries hand a report over in pieces; they join into lines.
    m_pending += text;
    // After the pieces "ab" and then "c", a newline and "d", takeLine gets "abc" while "d" waits
    // in m_pending.
    qsizetype end;
    while ((end = m_pending.indexOf(QLatin1Char('\n'))) >= 0) {
        takeLine(m_pending.left(end));
        m_pending.remove(0, end + 1);
    }
}

// libxslt heads each error with a line saying where it happened
// ("runtime error: file F line N element E"); the place goes in front of
// the next line, the error itself.
void XmlErrorCapture::takeLine(const QString& line)
{
    static const QRegularExpression header(QStringLiteral(
        "^(?:runtime error|compilation error|error|warning)(?::\\s+(?:file (.*?)(?: line (\\d+))?)?(?:\\s*element (\\S+))?)?\\s*$"));
    const QString text = line.simplified();
    if (text.isEmpty())
        return;
    const QRegularExpressionMatch m = header.match(text);
    if (m.hasMatch()) {
        if (!m_place.isEmpty())
            addReport(m_place);
        // libxslt names the file by its address, blanks as "%20".
        QString place = QUrl::fromPercentEncoding(m.captured(1).toUtf8());
        if (!m.captured(2).isEmpty())
            place += QCoreApplication::translate("tarn::config::detail::XmlErrorCapture", " line ") + m.captured(2);
        if (!m.captured(3).isEmpty())
            place += (place.isEmpty() ? QString() : QStringLiteral(", ")) + QCoreApplication::translate("tarn::config::detail::XmlErrorCapture", "element ") + m.captured(3);
        m_place = place.isEmpty() ? QStringLiteral("?") : place;
        return;
    }
    if (m_place.isEmpty() || m_place == QLatin1String("?"))
        addReport(text);
    else
        addReport(m_place + QStringLiteral(": ") + text);
    m_place.clear();
}

void XmlErrorCapture::addReport(const QString& text)
{
    for (Report& r : m_reports) {
        if (r.text == text) {
            ++r.count;
            return;
        }
    }
    m_reports.append({text, 1});
}

// Adds the unfinished line and any unused place to a copy, so asking for the message repeatedly
// neither changes the capture nor counts anything twice.
QList<XmlErrorCapture::Report> XmlErrorCapture::reportsWithPending() const
{
    QList<Report> reports = m_reports;
    QString rest = m_pending.simplified();
    if (!m_place.isEmpty() && m_place != QLatin1String("?"))
        rest = rest.isEmpty() ? m_place : m_place + QStringLiteral(": ") + rest;
    if (!rest.isEmpty()) {
        auto same = std::find_if(reports.begin(), reports.end(), [&](const Report& r) { return r.text == rest; });
        if (same != reports.end())
            ++same->count;
        else
            reports.append({rest, 1});
    }
    return reports;
}

QString XmlErrorCapture::message() const
{
    const QList<Report> reports = reportsWithPending();
    QStringList lines;
    int more = 0;
    for (qsizetype i = 0; i < reports.size(); ++i) {
        const Report& r = reports.at(i);
        if (i >= ShownReports) {
            more += r.count;
            continue;
        }
        lines << (r.count > 1 ? QCoreApplication::translate("tarn::config::detail::XmlErrorCapture", "%1 (%2 times)").arg(r.text).arg(r.count) : r.text);
    }
    if (more > 0)
        lines << QCoreApplication::translate("tarn::config::detail::XmlErrorCapture", "\u2026 and %1 more").arg(more);
    return lines.join(QLatin1Char('\n'));
}

void XmlErrorCapture::raise(int fallbackCode, const QString& fallbackMessage) const
{
    // Number and text fall back separately: generic text carries no code, so its message can go
    // out under the caller's number.
    const int number = m_code != 0 ? m_code : fallbackCode;
    QString text = message();
    if (text.isEmpty())
        text = fallbackMessage.simplified();
    throw Failure(number, text);
}

} // namespace tarn::config::detail
