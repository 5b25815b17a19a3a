#pragma once
// The folder chooser: a standard dialog in which the user picks a folder
// (or types its path). The program builds the Qt one in main(); tests use a
// recording fake.
#include <QString>
#include <QStringList>
#include <optional>

namespace tarn {

class FolderChooser {
public:
    virtual ~FolderChooser() = default;
    // Shows the chooser titled `title`. `startPlaces` are offered as places
    // to go to, and the first one is where the chooser opens. Gives the
    // chosen folder's path, or nothing when the user cancels.
    virtual std::optional<QString> chooseFolder(const QString& title, const QStringList& startPlaces) = 0;
};

} // namespace tarn
