#include "config/XmlErrors.h"

#include "platform/Failure.h"

#include <libxml/xmlerror.h>
#include <libxml/globals.h>
#include <libxslt/xsltutils.h>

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
    capture->addStructured(error->code, QString::fromUtf8(error->message ? error->message : ""));
}

void onGeneric(void* ctx, const char* format, ...)
{
    if (ctx == nullptr || format == nullptr)
        return;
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

void XmlErrorCapture::addStructured(int code, const QString& message)
{
    if (m_code == 0)
        m_code = code;
    addText(message);
}

void XmlErrorCapture::addText(const QString& text)
{
    // libxslt hands a report over in pieces; they join into lines.
    m_messages += text;
}

void XmlErrorCapture::raise(int fallbackCode, const QString& fallbackMessage) const
{
    const int number = m_code != 0 ? m_code : fallbackCode;
    QString text = message();
    if (text.isEmpty())
        text = fallbackMessage;
    // One line per report, as a message box shows it best.
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    throw Failure(number, text.simplified());
}

} // namespace tarn::config::detail
