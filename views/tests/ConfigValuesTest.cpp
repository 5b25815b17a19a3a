/*
 * Checks how configuration texts become the values a window shows, and how the error box is
 * worded. Good texts go through the conversion functions and are compared with the expected value;
 * bad ones go through failureOf, which turns a thrown Failure into its number. The tests share no
 * state and need neither a station nor a widget.
 */
#include "views/ConfigValues.h"
#include "platform/Failure.h"

#include <gtest/gtest.h>

using namespace tarn;
using namespace tarn::config;

namespace {

// Gives 0 when the call returns normally, so a bad text that is accepted shows up as 0 against the
// expected number.
long failureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Failure& f) {
        return f.number();
    }
    return 0;
}

} // namespace

TEST(ConfigValues, DayFlagsAreWordsOrNumbers)
{
    const struct {
        const char* text;
        bool value;
    } cases[] = {
        {"True", true},
        {"true", true},
        {"TRUE", true},
        {" True ", true},
        {"False", false},
        {"false", false},
        {"1", true},
        {"-1", true},
        {"2", true},
        {"0.5", true},
        {"0", false},
        {"0.0", false},
        {"", false},
        {"  ", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dayFlag(QString::fromLatin1(c.text)), c.value) << c.text;
    // A text has to be a number as a whole, so 1x fails, and nan and inf are refused too.
    for (const char* bad : {"Yes", "T", "on", "1x", "nan", "inf"})
        EXPECT_EQ(failureOf([&] { dayFlag(QString::fromLatin1(bad)); }), err::TypeMismatch) << bad;
}

TEST(ConfigValues, TimesKeepHourAndMinuteOnly)
{
    const struct {
        const char* text;
        int hour;
        int minute;
    } cases[] = {
        {"00:00", 0, 0},
        {"02:00", 2, 0},
        {"7:05", 7, 5},
        {"01:30:45", 1, 30},
        {"23:59:59", 23, 59},
        {"6:00 AM", 6, 0},
        {"6:00 PM", 18, 0},
        {"12:00 AM", 0, 0},
        {"12:30 PM", 12, 30},
        {"11:30 pm", 23, 30},
        {"8:15:30 PM", 20, 15},
        {"6 AM", 6, 0},
        {"9:45A", 9, 45},
        {"9:45 p", 21, 45},
        {"", 0, 0},
        {"  ", 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(timeOfDay(QString::fromLatin1(c.text)), QTime(c.hour, c.minute)) << c.text;
    // Seconds are dropped from the result but still checked, so 10:00:61 fails. A bare 6 fails
    // while 6 AM passes.
    for (const char* bad : {"6", "24:00", "12:60", "10:00:61", "13:00 PM", "noon", "6:00 XM", "6.30", "-1:00"})
        EXPECT_EQ(failureOf([&] { timeOfDay(QString::fromLatin1(bad)); }), err::TypeMismatch) << bad;
}

TEST(ConfigValues, SecondsAndDigits)
{
    EXPECT_EQ(wholeSeconds(QStringLiteral("0")), 0);
    EXPECT_EQ(wholeSeconds(QStringLiteral("59")), 59);
    EXPECT_EQ(wholeSeconds(QStringLiteral(" 5 ")), 5);
    EXPECT_EQ(wholeSeconds(QString()), 0);
    EXPECT_EQ(failureOf([] { wholeSeconds(QStringLiteral("60")); }), InvalidPropertyValue);
    EXPECT_EQ(failureOf([] { wholeSeconds(QStringLiteral("-1")); }), InvalidPropertyValue);
    EXPECT_EQ(failureOf([] { wholeSeconds(QStringLiteral("five")); }), err::TypeMismatch);

    // Positions count from 1: the text has 26 characters, so 26 is the 3, 25 is the A, and the
    // first 25 characters have no position 26.
    const QString sensor = QStringLiteral("Rack0Card1Zone1Sensor01SA3");
    EXPECT_EQ(digitAt(sensor, 26), 3);
    EXPECT_EQ(failureOf([&] { digitAt(sensor.left(25), 26); }), err::TypeMismatch);
    EXPECT_EQ(failureOf([&] { digitAt(sensor, 25); }), err::TypeMismatch); // "A"

    EXPECT_EQ(errorReportText(QStringLiteral("Zone Control"), 91, QStringLiteral("Object variable or With block variable not set")),
              QStringLiteral("There was an Error with Zone Control!\r\nError# 91  Object variable or With block variable not set"));
}
