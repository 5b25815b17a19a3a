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

// The code page in which Jet 3 files hold their texts, for stations whose
// files were written under another code page than their header names (a
// Chinese station writes 936). 0, the default, takes each file's header.
// Applies to files opened from then on.
void setJetTextCodePage(int codePage);
int jetTextCodePage();
// The setting's text ("936", "CP936"); 0 for empty or anything else.
int jetTextCodePageFromText(const QString& text);

} // namespace tarn
