#pragma once
// Names and shares: the address of a host, the computer behind a folder.
#include "platform/NetworkProbe.h"

namespace tarn {

// Asks the name service and the mount table each time; keeps nothing, so
// it may be used from any thread at once (station workers resolve their
// hosts on their own threads).
class NameLookup {
public:
    // First IPv4 address of a host as dotted text, empty when not found. An
    // empty name is answered with this computer's own address (its first
    // IPv4 address on an interface that is up, other than loopback; else
    // 127.0.0.1).
    QString lookupHost(const QString& hostName) const;
    // The mount that holds `path` and the computer behind it.
    ShareInfo shareFor(const QString& path) const;
};

} // namespace tarn
