#pragma once
// The installation a generated station describes, with every configuration
// text in plain form, and the writer of its TarnConfig.xml.
#include "tools/station/Station.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

namespace tarn::station {

using WeekFlags = std::array<QString, 7>; // Sunday first, texts as stored

struct SensorInfo {
    QString id; // zone ID + "Sensor" + two digits + "SA" + area digit (26 characters)
    int area = 1;
    QString type;
    QString description;
};

struct ValveInfo {
    QString id;
    QString name;
    QString description;
    QStringList flowSwitchIds; // each ends in the switch's number
};

struct ZoneInfo {
    int number = 0;
    QString id;
    QString name;
    QString distance; // sensor to valve, or to the abort point without valves; " " = none given
    QString temperature;
    QString velocity;
    QString diameter;
    std::vector<SensorInfo> sensors;
    std::vector<ValveInfo> valves;
    WeekFlags valveDays;
    QString valveInterval;
    QString valveStart;
    QString valveEnd;
    QString sprayDuration;
    QString sparkThreshold;
    QString timeThreshold;
};

struct RelayInfo {
    int number = 0;
    WeekFlags days;
    QString onTime;
    QString offTime;
    QStringList mappedZoneIds;
};

struct Installation {
    QString customer;
    bool chinese = false;
    std::vector<ZoneInfo> zones; // in the order of the file
    std::array<RelayInfo, 4> relays;
    WeekFlags sensorDays;
    QString sensorInterval;
    QString sensorStart;
    QString sensorEnd;
};

// Zone numbers 1..zones that are configured: all but those whose number
// leaves 4 or 9 divided by 12, so that some cards have one configured zone.
QList<int> configuredZones(int zones);

Installation buildInstallation(const CreateOptions& o);

// Writes TarnConfig.xml: the XML declaration, the customer text as a
// comment, then the configuration with every text scrambled (plain for a
// Chinese installation). Throws std::runtime_error.
void writeConfiguration(const QString& file, const Installation& installation);

// Configured zone numbers read back from a station's TarnConfig.xml (empty
// when the file is missing).
QList<int> readConfiguredZones(const QString& file);

} // namespace tarn::station
