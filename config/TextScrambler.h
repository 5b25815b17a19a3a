#pragma once
// The configuration text scrambler: each character's Windows-1252 code has
// a fixed addend added and is then exclusive-ored with a fixed mask;
// unscrambling reverses both steps. The mask leaves the top three bits alone,
// so printable text scrambles to printable text that XML can hold. A code that leaves 0..255, or a
// character outside Windows-1252, is a Failure.
#include <QString>

namespace tarn::config {

constexpr int ScrambleAddend = 0x21;
constexpr int ScrambleMask = 0x0F;

QString scramble(const QString& plain);
QString unscramble(const QString& scrambled);

// Windows-1252 conversions of one character; -1 / null QChar when impossible.
int toCp1252(QChar c);
QChar fromCp1252(int code);

} // namespace tarn::config
