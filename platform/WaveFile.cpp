/*
 * Accepts a file by returning and rejects it by throwing: it must exist and open, its 12-byte
 * header must match, and a walk over its chunks must reach a usable format description before any
 * sound data.
 */
#include "platform/WaveFile.h"
#include "platform/Failure.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace tarn {

void checkWaveFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw Failure(err::FileNotFound, QStringLiteral("File not found: ") + path);
    QFile file(path);
    if (info.isDir() || !file.open(QIODevice::ReadOnly))
        throw Failure(err::FileAccess, QStringLiteral("Path/File access error: ") + path);

    const QString notWave = QStringLiteral("The file %1 is not a wave (.wav) sound file.").arg(path);
    const QByteArray head = file.read(12);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        throw Failure(err::BadFileFormat, notWave);
    // The chunks that follow must hold a format description before the
    // sound data; a chunk running past the end of the file is damage.
    const qint64 size = file.size();
    qint64 at = 12;
    while (at + 8 <= size) {
        file.seek(at);
        const QByteArray chunk = file.read(8);
        if (chunk.size() < 8)
            break;
        const quint32 length = qFromLittleEndian<quint32>(chunk.constData() + 4);
        if (chunk.startsWith("fmt ")) {
            if (length < 16 || at + 8 + qint64(length) > size)
                break;
            return;
        }
        if (chunk.startsWith("data"))
            break;
        // Chunks start on even offsets and the pad byte is not counted in the length: a 5-byte
        // chunk at 12 puts the next at 12 + 8 + 5 + 1 = 26. The 64-bit sum cannot wrap on a huge
        // length.
        at += 8 + qint64(length) + (length & 1);
    }
    throw Failure(err::BadFileFormat, notWave);
}

} // namespace tarn
