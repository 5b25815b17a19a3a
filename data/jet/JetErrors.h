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

// A page of a table that cannot be read: the one holding its definition,
// its page map, or rows. The description names the table and the page:
//   "The definition of table 'X' on page N cannot be read; the database may be damaged."
//   "The page map of table 'X' on page N cannot be read; the database may be damaged."
//   "Page N of table 'X' cannot be read; the database may be damaged."
class UnreadablePage : public Failure {
public:
    enum class Holds { Definition,
                       PageMap,
                       Rows };
    UnreadablePage(Holds holds, const QString& table, quint32 page)
        : Failure(kEngineError, text(holds, table, page)), m_holds(holds), m_table(table), m_page(page) {}
    Holds holds() const { return m_holds; }
    const QString& table() const { return m_table; }
    quint32 page() const { return m_page; }

    static QString text(Holds holds, const QString& table, quint32 page)
    {
        return phrase(holds, table, page) + QStringLiteral("; the database may be damaged.");
    }
    // The text without its ending, e.g. "The definition of table 'X' on
    // page N cannot be read"; starting in lower case ("the definition")
    // inside another sentence.
    static QString phrase(Holds holds, const QString& table, quint32 page, bool inSentence = false)
    {
        const QString the = inSentence ? QStringLiteral("the") : QStringLiteral("The");
        switch (holds) {
        case Holds::Definition:
            return QStringLiteral("%1 definition of table '%2' on page %3 cannot be read").arg(the, table).arg(page);
        case Holds::PageMap:
            return QStringLiteral("%1 page map of table '%2' on page %3 cannot be read").arg(the, table).arg(page);
        case Holds::Rows: break;
        }
        return QStringLiteral("Page %1 of table '%2' cannot be read").arg(page).arg(table);
    }

private:
    Holds m_holds;
    QString m_table;
    quint32 m_page;
};

} // namespace tarn::jet
