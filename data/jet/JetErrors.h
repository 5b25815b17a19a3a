#pragma once
// Error numbers and texts of the Jet driver, as the database engine reports
// them to its callers.
#include "platform/Failure.h"

#include <QString>

namespace tarn::jet {

constexpr long kEngineError = -2147467259; // unspecified engine error: missing file, format, damage
constexpr long kBadPassword = -2147217843; // "Not a valid password."
constexpr long kNoTable = -2147217865;     // input table or query not found
constexpr long kNoColumn = -2147217904;    // a column name the table does not have

inline QString noRecordText()
{
    return QStringLiteral("Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a current record.");
}
inline QString invalidNullText() { return QStringLiteral("Invalid use of Null"); }

} // namespace tarn::jet
