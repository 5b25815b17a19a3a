#pragma once
// The save-file dialog: where the user puts a file the program writes. The
// program builds the Qt one in main(); tests use a recording fake.
#include <QString>
#include <optional>

namespace tarn {

struct SaveFileRequest {
    QString title;         // "Save Report to a File"
    QString filter;        // "Text File (*.txt)|*.txt": description and patterns
    QString defaultSuffix; // added to a name typed without one ("txt")
    QString folder;        // where the dialog opens
    QString proposedName;  // the name it proposes
};

class SaveFileDialog {
public:
    virtual ~SaveFileDialog() = default;
    // Shows the dialog. It asks before overwriting an existing file and
    // before creating a new one, and accepts only a folder that exists.
    // Gives the chosen path, or nothing when the user cancels.
    virtual std::optional<QString> saveFile(const SaveFileRequest& request) = 0;
};

} // namespace tarn
