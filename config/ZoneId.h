#pragma once
// Zone IDs of the configuration ("Rack1Card6Zone2") and zone numbers 1..96.
#include <QString>
#include <QStringList>

#include <array>

namespace tarn::config {

// The number an ID stands for: a zone ID gives the zone number, a card ID
// the card number, a rack ID the rack; shorter than 5 characters gives 0.
// Throws a Failure (type mismatch) where a digit is expected and missing.
int numberFromId(const QString& id);
// "Rack" + rack + "Card" + card + "Zone" + zone digit for a zone number.
QString zoneIdFromNumber(int number);

// The zone names an installation's ZoneControl view gives, as stored
// (scrambled, except in a Chinese installation), by the number of each
// zone's ID (0 to 96), and the IDs that name no zone of an installation.
struct ZoneNames {
    std::array<QString, 97> names;
    QStringList unusable; // the first three of them, quoted, cut to 40 characters
    int unusableCount = 0;
};
// A view that is no XML document throws its Failure.
ZoneNames zoneNamesOf(const QString& zoneControlView);

} // namespace tarn::config
