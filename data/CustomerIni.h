#pragma once
// Customer.ini in the program folder: line 1 is kept as it is, line 2
// "Network = <ms>" is the polling rate, line 3 "MaxPing = <ms>" the echo
// time-out. A value that cannot be used falls back to its default or to the
// nearest sane value, and each such line is named in `problems`.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tarn {

struct CustomerIni {
    static constexpr int DefaultPollingRate = 1000;
    static constexpr int MinPollingRate = 100;
    static constexpr int MaxPollingRate = 60000;
    static constexpr int DefaultMaxPing = 200;
    static constexpr int MinMaxPing = 50;
    static constexpr int MaxMaxPing = 2000;

    int pollingRate = DefaultPollingRate;
    int maxPing = DefaultMaxPing;
    // One sentence per line that was not used as it stands.
    QStringList problems;

    // Reads the file's content; never throws.
    static CustomerIni parse(const QByteArray& content);
    // The one message for `problems`, naming the file.
    QString message(const QString& filePath) const;
};

} // namespace tarn
