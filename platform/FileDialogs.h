#pragma once
// The standard open-file and font dialogs. Every window asks through these
// interfaces, so that tests script the user's choice and read what the
// dialog was asked to show.
#include <QString>
#include <functional>
#include <optional>

namespace tarn {

// What an open-file dialog shows.
struct OpenFileRequest {
    QString title;
    // Filters in the form "Sound Wave File (*.wav)", the first one selected.
    QString filter;
    // Added to a typed name that has no extension ("wav").
    QString defaultSuffix;
    // The folder the dialog opens in, and the name in its file name box.
    QString folder;
    QString fileName;
};

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // Lets the user pick an existing file in an existing folder; the path
    // chosen, or nothing when the user cancels.
    virtual std::optional<QString> openFile(const OpenFileRequest& request) = 0;
};

// A font as the font dialog gives it: the size may carry a fraction.
struct FontChoice {
    QString name;
    double size = 8;
    bool bold = false;
    bool italic = false;
    bool operator==(const FontChoice&) const = default;
};

// What the font dialog offers.
struct FontLimits {
    bool fixedPitchOnly = false;
    double minSize = 1;
    double maxSize = 72;
};

class FontDialog {
public:
    using Apply = std::function<void(const FontChoice&)>;
    virtual ~FontDialog() = default;
    // Shows the font dialog at `start`, offering only what `limits` allows.
    // The choice, or nothing when the user cancels. `apply`, when given, is
    // called with the choice shown whenever the user presses Apply.
    virtual std::optional<FontChoice> chooseFont(const QString& title, const FontChoice& start,
                                                 const FontLimits& limits, const Apply& apply)
        = 0;
};

} // namespace tarn
