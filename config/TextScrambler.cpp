#include "config/TextScrambler.h"

#include "platform/Failure.h"

#include <QCoreApplication>

namespace tarn::config {

namespace {

// Unicode code points of the Windows-1252 codes 0x80..0x9F. The five codes
// the code page leaves undefined map to the C1 controls of the same value,
// so that every byte converts both ways.
constexpr char16_t HighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98-9F
};

[[noreturn]] void invalidCall()
{
    throw Failure(err::InvalidProcedureCall, QCoreApplication::translate("tarn::config::TextScrambler", "Invalid procedure call or argument"));
}

template <typename Step>
QString mapEach(const QString& text, Step step)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        const int code = toCp1252(c);
        if (code < 0)
            invalidCall();
        const int mapped = step(code);
        if (mapped < 0 || mapped > 255)
            invalidCall();
        result.append(fromCp1252(mapped));
    }
    return result;
}

} // namespace

int toCp1252(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    for (int i = 0; i < 32; ++i) {
        if (HighControls[i] == u)
            return 0x80 + i;
    }
    return -1;
}

QChar fromCp1252(int code)
{
    if (code < 0 || code > 255)
        return QChar();
    if (code >= 0x80 && code < 0xA0)
        return QChar(HighControls[code - 0x80]);
    return QChar(char16_t(code));
}

QString scramble(const QString& plain)
{
    return mapEach(plain, [](int code) { return (code + ScrambleAddend) ^ ScrambleMask; });
}

QString unscramble(const QString& scrambled)
{
    return mapEach(scrambled, [](int code) { return (code ^ ScrambleMask) - ScrambleAddend; });
}

} // namespace tarn::config
