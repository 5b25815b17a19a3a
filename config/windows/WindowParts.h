#pragma once
// Small builders for the configuration windows' controls: each control gets
// its name as objectName and its caption exactly.
#include <QString>

class QCheckBox;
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
// A list box `columns` average characters wide and `rows` lines high.
QListWidget* listBox(QWidget* parent, const QString& name, int columns, int rows);
// A time picker with the display format given in the picker's own terms
// ("  HH:mm", "  hh:mm tt", "  ss"); "tt" is shown as AM/PM.
QTimeEdit* timePicker(QWidget* parent, const QString& name, const char* format);

// The weekday captions, Sunday first.
extern const char* const DayNames[7];

} // namespace tarn::windowparts
