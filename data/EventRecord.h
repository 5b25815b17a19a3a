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

} // namespace tarn::event
