#pragma once
// Opening a file with the program the desktop has for its type (the
// spreadsheet program for a workbook).
#include <QString>

namespace tarn {

class DocumentOpener {
public:
    virtual ~DocumentOpener() = default;
    // True when the desktop has a program for files of this MIME type.
    virtual bool hasProgramFor(const QString& mimeType) const = 0;
    // Hands `path` to the desktop's program for its type; false when the
    // desktop could not.
    virtual bool open(const QString& path) = 0;
};

} // namespace tarn
