#pragma once
#include "data/StationStore.h"

#include <QString>

namespace tarn {

// The read-only driver for Jet 3/4 (and ACE) database files. It returns an
// unopened store; open(file, password, timeout) opens it.
std::unique_ptr<StationStore> createJetStationStore();

// Where this computer's masks for Jet station databases are kept (one small
// SQLite file per database). Empty (the default) means the user's data
// folder; tests point it elsewhere.
void setJetLocalMaskFolder(const QString& folder);
QString jetLocalMaskFolder();

} // namespace tarn
