#pragma once
// Small builders for the configuration windows' controls: each control gets
// its name as objectName and its caption exactly.
#include "config/ConfigDocument.h"

#include <QString>
#include <array>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QTimeEdit;
class QWidget;

namespace tarn::windowparts {

// The name of element `index` of a control array: "chkDaysEnabled_3".
QString indexed(const char* name, int index);

QLabel* label(QWidget* parent, const QString& name, const char* caption);
// A value label: sunken, selectable text, shows `placeholder` until filled.
QLabel* valueLabel(QWidget* parent, const QString& name, const char* placeholder);
QGroupBox* frame(QWidget* parent, const QString& name, const char* caption);
QCheckBox* checkBox(QWidget* parent, const QString& name, const char* caption);
// A check box that shows a value and takes no input (a click, Space or an
// assistive technology's press leave it as it is) but is reached with Tab.
QCheckBox* viewCheckBox(QWidget* parent, const QString& name, const char* caption);
// A time picker that shows a value: read-only, without step arrows, reached with Tab.
void showReadOnly(QTimeEdit& picker);
// A list box `columns` average characters wide and `rows` lines high.
QListWidget* listBox(QWidget* parent, const QString& name, int columns, int rows);
// A time picker with the display format given in the picker's own terms
// ("  HH:mm", "  hh:mm tt", "  ss"); "tt" is shown as AM/PM.
QTimeEdit* timePicker(QWidget* parent, const QString& name, const char* format);

// The zone drop-down of the zone windows: the number of each zone, in the
// view's order, with the zone's ID remembered by number; `numberOf` gives a
// zone node's number. Throws a Failure for a number outside 0..96 or when
// there is no zone at all.
using ZoneIds = std::array<QString, 97>;
void listZones(QComboBox& combo, ZoneIds& ids, const std::vector<config::XmlNode>& zones,
               const std::function<int(const config::XmlNode&)>& numberOf);
// The ID of the zone chosen in the drop-down.
QString chosenZone(const QComboBox& combo, const ZoneIds& ids);

// The weekday captions, Sunday first.
extern const char* const DayNames[7];

} // namespace tarn::windowparts
