#pragma once
// This computer's event mask and masking switch for a station database the
// program may not write (a Jet file is only ever read). They are kept on
// this computer, in a small SQLite file per station database under the
// user's data folder, laid out like the station's own: a mask table named
// like this computer's mask table (EventCodeID, included) and a one-row
// Settings table with one column per mask table holding its switch.
#include "data/jet/StationEvaluator.h"

#include <QString>
#include <optional>
#include <vector>

struct sqlite3;

namespace tarn::jet {

class LocalMaskStore {
public:
    // `folder` holds the files; `databaseFile` is the station database the
    // mask belongs to (its canonical path names the file).
    LocalMaskStore(const QString& folder, const QString& databaseFile);
    ~LocalMaskStore();
    LocalMaskStore(const LocalMaskStore&) = delete;
    LocalMaskStore& operator=(const LocalMaskStore&) = delete;

    // The user's data folder for these files.
    static QString defaultFolder();
    QString filePath() const { return m_path; }

    // Never throw.
    bool hasMaskTable(const QString& maskTable);
    bool hasSwitch(const QString& maskTable);

    // Creates the mask table with these rows (replacing one left half-made).
    void createMaskTable(const QString& maskTable, const std::vector<MaskEntry>& rows);
    std::vector<MaskEntry> maskRows(const QString& maskTable);
    void setIncluded(const QString& maskTable, const QString& code, bool included);

    // The switch column: added empty, then set; reading a missing or empty
    // one throws as the station's Settings would.
    void addSwitch(const QString& maskTable);
    void setSwitch(const QString& maskTable, const Cell& value);
    bool switchOn(const QString& maskTable);

private:
    sqlite3* db(bool create);
    void exec(const QString& sql);

    QString m_path;
    QString m_databaseFile;
    sqlite3* m_db = nullptr;
};

} // namespace tarn::jet
