#pragma once
// Wave files: the check that a file is a RIFF WAVE sound before it is
// stored as an event sound.
#include <QString>

namespace tarn {

namespace err {
constexpr long BadFileFormat = 321; // a file that is not of the kind asked for
constexpr long FileAccess = 75;     // a file that cannot be read or written
} // namespace err

// Throws a Failure when `path` cannot be read (FileNotFound, FileAccess) or
// is not a RIFF WAVE file with a format chunk (BadFileFormat).
void checkWaveFile(const QString& path);

} // namespace tarn
