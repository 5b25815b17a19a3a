#pragma once
#include "data/StationStore.h"

namespace tarn {

// The read-only driver for Jet 3/4 (and ACE) database files.
std::unique_ptr<StationStore> createJetStationStore();

} // namespace tarn
