#pragma once
// A Jet 4 copy of a station: the tables of a station database made by the
// station tool (BVEvent, EventCodes, EventCodesCH, EventCodeGroups, the
// EventMask template, Settings) written as a Jet 4 (Access 2000) file the
// way the engine lays one out: the header page, the catalog MSysObjects on
// page 2, a definition page per table with its columns, the rows on data
// pages, each table's page map. Every table gets the same rows as the
// SQLite database; dates as the engine's date values, Yes/No `included`.
// Tables and columns the program makes for a computer's mask are left out
// (a Jet station never holds them: its masks live on each computer).
// mdb-tools reads the file as well, so a test can check it independently.
#include <QString>

namespace tarn::testing {

// Writes `jetFile` from the station database `sqliteFile`; throws
// std::runtime_error when the database cannot be read or a row does not
// fit on a page.
void writeJetStation(const QString& sqliteFile, const QString& jetFile);

} // namespace tarn::testing
