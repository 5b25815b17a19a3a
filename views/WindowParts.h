#pragma once
// Small builders for the configuration windows' controls: each control gets
// its name as objectName and its caption exactly.
#include "config/ConfigDocument.h"

#include <QGroupBox>
#include <QString>
#include <array>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QTimeEdit;
class QWidget;

namespace tarn::windowparts {

// The name of element `index` of a control array: "chkDaysEnabled_3".
QString indexed(const char* name, int index);

QLabel* label(QWidget* parent, const QString& name, const QString& caption);
// A value label: sunken, selectable text, shows `placeholder` until filled.
QLabel* valueLabel(QWidget* parent, const QString& name, const QString& placeholder);
QGroupBox* frame(QWidget* parent, const QString& name, const QString& caption);
QCheckBox* checkBox(QWidget* parent, const QString& name, const QString& caption);
// A check box that shows a value and takes no input (a click, Space or an
// assistive technology's press leave it as it is) but is reached with Tab.
QCheckBox* viewCheckBox(QWidget* parent, const QString& name, const QString& caption);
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

// The weekday captions, Sunday first (untranslated; dayName translates).
extern const char* const DayNames[7];
QString dayName(int day);

// The seven weekday boxes of a schedule in a frame, Sunday first, named
// `boxName`_`first` to `boxName`_`first + 6`, in `columns` columns (top to
// bottom, then left to right). Shown values: with `viewOnly` the boxes take
// no input but are reached with Tab (viewCheckBox), else they are disabled.
class DaysBox final : public QGroupBox {
public:
    DaysBox(QWidget* parent, const QString& frameName, const QString& caption, const char* boxName, int first, int columns,
            bool viewOnly);
    std::array<QCheckBox*, 7> days{};
};

// The daily testing times of a schedule in a frame: a test every
// `interval` ("  HH:mm") between `start` and `end` ("  hh:mm tt"), and the
// note that 00:00 means once a day. The pickers are named by `names`
// (start and end are dtStartTime and dtEndTime), the labels too; the
// captions are given translated.
class TestingTimesBox final : public QGroupBox {
public:
    struct Names {
        const char* frame;
        QString caption;
        const char* interval;
        const char* everyLabel;
        QString everyCaption;
        const char* betweenLabel;
        const char* andLabel;
        const char* noteLabel;
    };
    TestingTimesBox(QWidget* parent, const Names& names);
    QTimeEdit* interval = nullptr;
    QTimeEdit* start = nullptr;
    QTimeEdit* end = nullptr;
};

} // namespace tarn::windowparts
