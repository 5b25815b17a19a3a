#pragma once
// The event record as the program carries it: derived card number, zones of
// a card, code value, code classes, trouble tests and row colours.
#include <QDateTime>
#include <QString>

namespace tarn::event {

// RackID x 6 + CardID; 0 is the summation controller ("Sum").
inline int cardNumber(int rack, int card) { return rack * 6 + card; }

// Value of a two-hex-digit code ("1C" is 28); -1 when it is not two hex digits.
int codeValue(const QString& code);

// Trouble tests.
inline bool isTroubleGroup(int group) { return group == 3 || group == 4; }
inline bool inWideTroubleRange(int value) { return value >= 32 && value <= 126; }
inline bool inNarrowTroubleRange(int value) { return value >= 32 && value <= 95; }

// The codes the program acts on. Every other code is only shown, in the
// colour its group gives it.
namespace code {
inline constexpr char Alarm[] = "01";
inline constexpr char SecondAlarm[] = "02";
inline constexpr char CardDisable[] = "04";
inline constexpr char Restore[] = "05";
inline constexpr char ZoneDisable[] = "10";
inline constexpr char ZoneEnable[] = "11";
inline constexpr char AlarmClear[] = "12", AlarmClearTimed[] = "14", AlarmClearManual[] = "15";
// Switches 1 to 4, in that order.
inline constexpr const char* FlowOn[] = {"1C", "1D", "1E", "1F"};
inline constexpr const char* FlowOnTrouble[] = {"44", "45", "46", "47"};
inline constexpr const char* FlowOff[] = {"18", "19", "1A", "1B"};
} // namespace code

enum class CodeClass {
    Other,       // shown only
    Alarm,       // a zone goes into alarm
    SecondAlarm, // alarm sound only
    CardDisable, // both zones of a card are disabled
    Restore,     // the trouble and (when no zone is in alarm) alarm indicators go out
    ZoneDisable,
    ZoneEnable,
    AlarmClear, // a zone leaves alarm
    FlowOn,     // a flow switch of a zone becomes active
    FlowOff,    // ... and inactive again
};

struct Classified {
    CodeClass cls = CodeClass::Other;
    int flowSwitch = 0; // 1..4 for the flow classes
    bool operator==(const Classified&) const = default;
};

// The class of a code as the station writes it: two upper-case hexadecimal
// digits. Any other text is of no class.
Classified classify(const QString& code);

// Flow switch (1..4) a code switches on or off; 0 when it is no flow code.
int flowOnSwitch(const QString& code);
int flowOffSwitch(const QString& code);

// Row colours (red, green, blue); the windows turn them into QColor.
struct Rgb {
    int red, green, blue;
    bool operator==(const Rgb&) const = default;
};
inline constexpr Rgb black() { return {0, 0, 0}; }
inline constexpr Rgb red() { return {255, 0, 0}; }
inline constexpr Rgb gold() { return {223, 193, 28}; }
// Black; red for "01"; then gold when the list's trouble test holds.
Rgb rowColour(const QString& code, bool trouble);

// "mm/dd/yyyy hh:mm:ss" + ":" + hundredths as two digits.
QString dateTimeText(const QDateTime& when, int hundredths);
// The same text from naive seconds since 1970 (a RecordSet's date-time),
// without consulting the time zone.
QString dateTimeTextFromNaive(qint64 naiveSeconds, int hundredths);

} // namespace tarn::event
