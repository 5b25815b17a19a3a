#pragma once
// What every fuzz target shares: a Qt core application (timers, text
// codecs), a scratch folder for the files a parser reads, and the loop
// guard that turns an expected failure into "input rejected".
#include "platform/Failure.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdlib>

namespace tarn::fuzz {

// Once per process, before the first input.
inline void startQt()
{
    static int argc = 1;
    static char name[] = "tarn-fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = nullptr;
    if (!app) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = new QCoreApplication(argc, argv);
    }
}

// A folder that lives as long as the process; in memory where possible.
inline const QString& scratch()
{
    static QTemporaryDir* dir = nullptr;
    if (!dir) {
        const QString shm = QStringLiteral("/dev/shm");
        dir = QDir(shm).exists() ? new QTemporaryDir(shm + QStringLiteral("/tarn-fuzz-XXXXXX")) : new QTemporaryDir();
        if (!dir->isValid())
            std::abort();
    }
    static const QString path = dir->path();
    return path;
}

inline void writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
        std::abort(); // the scratch folder itself failed: no finding of the code under test
}

inline QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Runs one step whose documented way to refuse an input is a Failure.
template <typename F>
void tolerate(F&& step)
{
    try {
        step();
    } catch (const Failure&) {
    }
}

} // namespace tarn::fuzz
