#pragma once
// The event page and the masking window list the event codes (GetEventCodes)
// and check each one as this computer's mask (GetEventMask) says. The two
// sets are paired by code, not by position: a code added to the station's
// EventCodes after this computer's mask table was made has no mask row, and
// pairing by position would shift every check mark after it.
#include "data/RecordSet.h"

#include <QList>

namespace tarn::history {

// For each row of `codes` (code in column "EventCodeId"), in its order:
// the `included` value of the mask row of the same code (letter case aside);
// false for a code without a mask row or with a null `included`.
QList<bool> maskMarksByCode(const RecordSet& codes, const RecordSet& mask);

} // namespace tarn::history
