#include "data/jet/JetStationStore.h"
#include "platform/Failure.h"

namespace tarn {

std::unique_ptr<StationStore> createJetStationStore()
{
    throw Failure(3051, QStringLiteral("Jet databases cannot be read by this build."));
}

} // namespace tarn
