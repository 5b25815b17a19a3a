#pragma once
#include <QString>
#include <QStringList>

namespace tarn {

// Starts other programs of the system, never through a shell.
class Launcher {
public:
    virtual ~Launcher() = default;
    // The full path of an installed program found on the search path, or an
    // empty text when it is not installed.
    virtual QString findProgram(const QString& name) const = 0;
    // Starts `program` with `arguments` (each passed as it is) and does not
    // wait for it; false when it could not be started.
    virtual bool start(const QString& program, const QStringList& arguments) = 0;
};

} // namespace tarn
