#pragma once
// The watch service's configuration file (/etc/tarnwick-remote/watch.conf):
// INI sections [broker], [tls], [topics], [outbox] and [settings], "key =
// value" lines, "#" or ";" comments. Every value is checked; each bad one
// gives a message naming the file, the line and what is wrong.
//
//   [broker]   host, port, protocol (3.1.1 or 5), client_id, username,
//              password_file, keepalive, reconnect_min, reconnect_max
//              (seconds, may have decimals)
//   [tls]      ca_file, cert_file, key_file
//   [topics]   prefix
//   [outbox]   folder, bound
//   [settings] store, customer_ini
#include "watch/forward/Publisher.h"

#include <QStringList>

namespace tarn::forward {

inline constexpr char DefaultWatchConfigFile[] = "/etc/tarnwick-remote/watch.conf";

struct WatchConfig {
    BrokerSettings broker; // password still empty: see readPasswordFile
    QString outboxFolder;  // empty: Outbox::defaultFolder()
    qint64 outboxBound = Outbox::DefaultBound;
    QString settingsStore; // empty: the service user's own settings file
    // The Customer.ini with the polling rate and the echo time-out; empty:
    // the program's own, found as the desktop program finds it (a build's
    // program folder, or /etc/tarnwick-remote/Customer.ini installed).
    QString customerIni;
};

struct WatchConfigResult {
    WatchConfig config;
    QStringList errors; // empty when the file is good
};

WatchConfigResult readWatchConfig(const QString& file);
// The same from text already read (`file` names it in the messages).
WatchConfigResult parseWatchConfig(const QByteArray& text, const QString& file);

// Reads the broker password: the file's first line. Refuses a file that its
// group or others may read or write (the message says so and how to fix
// it), or that cannot be read. Returns the message, empty on success.
QString readPasswordFile(const QString& file, QString* password);

} // namespace tarn::forward
