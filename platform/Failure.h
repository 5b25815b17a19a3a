#pragma once
// A failure of a lower layer: the number of the underlying library (SQLite
// result code, errno, libxml2 code) and its description. Procedures that
// catch their own failures show them in their error box.
#include <QString>
#include <exception>

namespace tarn {

class Failure : public std::exception {
public:
    Failure(long number, QString description)
        : m_number(number), m_description(std::move(description)), m_what(m_description.toUtf8()) {}
    long number() const noexcept { return m_number; }
    const QString& description() const noexcept { return m_description; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    long m_number;
    QString m_description;
    QByteArray m_what;
};

// Numbers used where no library supplies one.
namespace err {
constexpr long ObjectNotSet = 91;  // an object reference that is not set
constexpr long InvalidUse = 94;    // a null where a value is needed
constexpr long TypeMismatch = 13;  // a text that does not convert
constexpr long Overflow = 6;       // a number out of range
constexpr long SubscriptRange = 9; // an index outside its table
constexpr long FileNotFound = 53;
constexpr long NoCurrentRecord = 3021; // beginning or end of a record set
constexpr long InvalidProcedureCall = 5;
} // namespace err

} // namespace tarn
