#pragma once
// Reading the unscrambled values of a configuration view: day flags, times
// of day, whole seconds and the digits inside IDs. A text that does not
// convert is a Failure (type mismatch), a value out of range an invalid
// property value, as the windows' error reports show them.
#include "config/ConfigDocument.h"

#include <QString>
#include <QTime>

namespace tarn::config {

// Error number and text of a value a control cannot take.
constexpr long InvalidPropertyValue = 380;

// A day flag: "True"/"False" in any letter case, or a number (nonzero is
// true); an empty text is false.
bool dayFlag(const QString& text);

// Hour and minute of a time of day written as hours and minutes with
// optional seconds and an optional AM/PM marker ("6:00 PM", "22:15:00");
// an empty text is 00:00. Seconds are dropped.
QTime timeOfDay(const QString& text);

// Whole seconds 0..59 for a seconds picker; an empty text is 0.
int wholeSeconds(const QString& text);

// The single character at `position` (counting from 1) of `text` as a
// number; a missing character or a non-digit is a type mismatch.
int digitAt(const QString& text, int position);

// The value of an element's first attribute (object not set without one).
QString firstAttributeValue(const XmlNode& element);

// The box text of a window's error report: "There was an Error with " +
// area + "!", a line break, "Error# " + number, two blanks, description.
QString errorReportText(const QString& area, long number, const QString& description);

} // namespace tarn::config
