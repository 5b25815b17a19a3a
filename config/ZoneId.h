#pragma once
// Zone IDs of the configuration ("Rack1Card6Zone2") and zone numbers 1..96.
#include <QString>

namespace tarn::config {

// The number an ID stands for: a zone ID gives the zone number, a card ID
// the card number, a rack ID the rack; shorter than 5 characters gives 0.
// Throws a Failure (type mismatch) where a digit is expected and missing.
int numberFromId(const QString& id);
// "Rack" + rack + "Card" + card + "Zone" + zone digit for a zone number.
QString zoneIdFromNumber(int number);

} // namespace tarn::config
