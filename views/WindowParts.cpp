#include "views/WindowParts.h"

#include "views/ConfigValues.h"
#include "platform/Failure.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QSignalBlocker>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QTimeEdit>

namespace tarn::windowparts {

const char* const DayNames[7] = {QT_TRANSLATE_NOOP("tarn::windowparts", "Sunday"), QT_TRANSLATE_NOOP("tarn::windowparts", "Monday"),
                                 QT_TRANSLATE_NOOP("tarn::windowparts", "Tuesday"), QT_TRANSLATE_NOOP("tarn::windowparts", "Wednesday"),
                                 QT_TRANSLATE_NOOP("tarn::windowparts", "Thursday"), QT_TRANSLATE_NOOP("tarn::windowparts", "Friday"),
                                 QT_TRANSLATE_NOOP("tarn::windowparts", "Saturday")};

QString dayName(int day)
{
    return QCoreApplication::translate("tarn::windowparts", DayNames[day]);
}

QString indexed(const char* name, int index)
{
    return QString::fromLatin1(name) + QLatin1Char('_') + QString::number(index);
}

QLabel* label(QWidget* parent, const QString& name, const QString& caption)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(name);
    // Stored texts are shown as they are, never as markup.
    l->setTextFormat(Qt::PlainText);
    return l;
}

QLabel* valueLabel(QWidget* parent, const QString& name, const QString& placeholder)
{
    QLabel* l = label(parent, name, placeholder);
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l->setMinimumWidth(l->fontMetrics().averageCharWidth() * 28);
    return l;
}

QGroupBox* frame(QWidget* parent, const QString& name, const QString& caption)
{
    auto* g = new QGroupBox(caption, parent);
    g->setObjectName(name);
    return g;
}

QCheckBox* checkBox(QWidget* parent, const QString& name, const QString& caption)
{
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(name);
    return c;
}

namespace {
// A check box that shows a value: the mouse, the keyboard and assistive
// technology's press leave it as it is; Tab still reaches it.
class ViewCheckBox final : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    bool hitButton(const QPoint&) const override { return false; }
    // The base class changes the check mark here after a press. setChecked does not come this way,
    // so the program can still set the value.
    void nextCheckState() override {}
};
} // namespace

QCheckBox* viewCheckBox(QWidget* parent, const QString& name, const QString& caption)
{
    auto* c = new ViewCheckBox(caption, parent);
    c->setObjectName(name);
    c->setFocusPolicy(Qt::StrongFocus);
    return c;
}

void showReadOnly(QTimeEdit& picker)
{
    picker.setReadOnly(true);
    picker.setButtonSymbols(QAbstractSpinBox::NoButtons);
    picker.setFocusPolicy(Qt::StrongFocus);
}

QListWidget* listBox(QWidget* parent, const QString& name, int columns, int rows)
{
    auto* l = new QListWidget(parent);
    l->setObjectName(name);
    const QFontMetrics fm = l->fontMetrics();
    // The height is that of the text lines plus the frame at top and bottom and 4 pixels to spare:
    // 12 rows of 16 pixels with a frame of 1 need 192 + 2 + 4 = 198.
    l->setMinimumSize(fm.averageCharWidth() * columns, fm.lineSpacing() * rows + 2 * l->frameWidth() + 4);
    return l;
}

QTimeEdit* timePicker(QWidget* parent, const QString& name, const char* format)
{
    auto* t = new QTimeEdit(parent);
    t->setObjectName(name);
    QString qtFormat = QString::fromLatin1(format);
    // Qt writes the AM/PM marker as "AP", so "  hh:mm tt" becomes "  hh:mm AP"; with the marker
    // present, hh counts in 12 hours.
    qtFormat.replace(QLatin1String("tt"), QLatin1String("AP"));
    t->setDisplayFormat(qtFormat);
    t->setTime(QTime(0, 0));
    return t;
}

DaysBox::DaysBox(QWidget* parent, const QString& frameName, const QString& caption, const char* boxName, int first,
                 int columns, bool viewOnly)
    : QGroupBox(caption, parent)
{
    setObjectName(frameName);
    auto* grid = new QGridLayout(this);
    const int rows = (7 + columns - 1) / columns;
    for (int d = 0; d < 7; ++d) {
        const QString name = indexed(boxName, first + d);
        QCheckBox* box = viewOnly ? viewCheckBox(this, name, dayName(d)) : checkBox(this, name, dayName(d));
        box->setEnabled(viewOnly);
        days[size_t(d)] = box;
        grid->addWidget(box, d % rows, d / rows);
    }
    if (columns == 1)
        grid->setRowStretch(7, 1);
}

TestingTimesBox::TestingTimesBox(QWidget* parent, const Names& names)
    : QGroupBox(names.caption, parent)
{
    setObjectName(QString::fromLatin1(names.frame));
    auto* times = new QGridLayout(this);
    interval = timePicker(this, QString::fromLatin1(names.interval), "  HH:mm");
    start = timePicker(this, QStringLiteral("dtStartTime"), "  hh:mm tt");
    end = timePicker(this, QStringLiteral("dtEndTime"), "  hh:mm tt");
    times->addWidget(label(this, QString::fromLatin1(names.everyLabel), names.everyCaption), 0, 0);
    times->addWidget(interval, 0, 1);
    times->addWidget(label(this, QString::fromLatin1(names.betweenLabel), QCoreApplication::translate("tarn::windowparts", "Between:")), 1, 0);
    times->addWidget(start, 1, 1);
    times->addWidget(label(this, QString::fromLatin1(names.andLabel), QCoreApplication::translate("tarn::windowparts", "and")), 2, 0, Qt::AlignRight);
    times->addWidget(end, 2, 1);
    times->addWidget(label(this, QString::fromLatin1(names.noteLabel), QCoreApplication::translate("tarn::windowparts", "(Note: 00:00 = Once a day)")), 3, 0, 1, 2);
    times->setRowStretch(4, 1);
}

void listZones(QComboBox& combo, ZoneIds& ids, const std::vector<config::XmlNode>& zones,
               const std::function<int(const config::XmlNode&)>& numberOf)
{
    {
        // The first entry added to an empty combo becomes current by itself, which would signal a
        // change while the list is still being filled.
        const QSignalBlocker quiet(&combo);
        for (const config::XmlNode& zone : zones) {
            const int number = numberOf(zone);
            // The array has 97 places, so the number is checked before it is used as an index.
            // Zones handled before a bad one stay listed.
            if (number < 0 || number > 96)
                throw Failure(err::SubscriptRange, QStringLiteral("Subscript out of range"));
            // When two zones have the same number, the later ID replaces the earlier one and the
            // number is listed twice.
            ids[size_t(number)] = config::firstAttributeValue(zone);
            combo.addItem(QString::number(number));
        }
    }
    // The test looks at the combo and not at the zones, so entries it held before the call count
    // as well.
    if (combo.count() == 0)
        throw Failure(config::InvalidPropertyValue, QStringLiteral("Invalid property value"));
    // Selecting the first entry shows its zone, even when it is already current.
    const QSignalBlocker quiet(&combo);
    combo.setCurrentIndex(0);
}

QString chosenZone(const QComboBox& combo, const ZoneIds& ids)
{
    bool ok = false;
    const int number = combo.currentText().toInt(&ok);
    // An empty drop-down ends here too, as its current text is no number.
    if (!ok)
        throw Failure(err::TypeMismatch, QStringLiteral("Type mismatch"));
    if (number < 0 || number > 96)
        throw Failure(err::SubscriptRange, QStringLiteral("Subscript out of range"));
    return ids[size_t(number)];
}

} // namespace tarn::windowparts
