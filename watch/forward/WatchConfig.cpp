#include "watch/forward/WatchConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarn::forward {

namespace {

struct Parser {
    const QString& file;
    WatchConfig& config;
    QStringList& errors;
    int line = 0;
    bool tlsPort = false; // no port given: 8883 with TLS, 1883 without
    bool portGiven = false;

    void error(const QString& what) { errors.append(QCoreApplication::translate("WatchConfig", "%1 line %2: %3").arg(file).arg(line).arg(what)); }

    bool number(const QString& key, const QString& value, qint64 low, qint64 high, qint64* out)
    {
        bool ok = false;
        const qint64 n = value.toLongLong(&ok);
        if (!ok || n < low || n > high) {
            error(QCoreApplication::translate("WatchConfig", "%1 \"%2\" is not a whole number from %3 to %4.").arg(key, value).arg(low).arg(high));
            return false;
        }
        *out = n;
        return true;
    }

    bool seconds(const QString& key, const QString& value, int* ms)
    {
        bool ok = false;
        const double s = value.toDouble(&ok);
        if (!ok || !(s >= 0.01 && s <= 3600)) {
            error(QCoreApplication::translate("WatchConfig", "%1 \"%2\" is not a number of seconds from 0.01 to 3600.").arg(key, value));
            return false;
        }
        *ms = int(std::lround(s * 1000));
        return true;
    }

    bool path(const QString& key, const QString& value, QString* out)
    {
        if (!QDir::isAbsolutePath(value)) {
            error(QCoreApplication::translate("WatchConfig", "%1 \"%2\" is not an absolute path.").arg(key, value));
            return false;
        }
        *out = QDir::cleanPath(value);
        return true;
    }

    bool readableFile(const QString& key, const QString& value, QString* out)
    {
        if (!path(key, value, out))
            return false;
        const QFileInfo info(*out);
        if (!info.isFile() || !info.isReadable()) {
            error(QCoreApplication::translate("WatchConfig", "%1 %2 is not a file this service can read.").arg(key, *out));
            out->clear();
            return false;
        }
        return true;
    }

    void set(const QString& section, const QString& key, const QString& value)
    {
        BrokerSettings& b = config.broker;
        qint64 n = 0;
        if (section == QLatin1String("broker")) {
            if (key == QLatin1String("host")) {
                if (value.isEmpty() || value.contains(QLatin1Char(' ')) || value.contains(QLatin1Char('/')))
                    error(QCoreApplication::translate("WatchConfig", "host \"%1\" is not a host name or address.").arg(value));
                else
                    b.host = value;
            } else if (key == QLatin1String("port")) {
                if (number(key, value, 1, 65535, &n)) {
                    b.port = int(n);
                    portGiven = true;
                }
            } else if (key == QLatin1String("protocol")) {
                if (value == QLatin1String("3.1.1"))
                    b.protocol = 4;
                else if (value == QLatin1String("5"))
                    b.protocol = 5;
                else
                    error(QCoreApplication::translate("WatchConfig", "protocol \"%1\" is neither 3.1.1 nor 5.").arg(value));
            } else if (key == QLatin1String("client_id")) {
                if (value.toUtf8().size() > 65535)
                    error(QCoreApplication::translate("WatchConfig", "client_id is longer than 65535 bytes."));
                else
                    b.clientId = value;
            } else if (key == QLatin1String("username")) {
                b.username = value;
            } else if (key == QLatin1String("password_file")) {
                path(key, value, &b.passwordFile);
            } else if (key == QLatin1String("keepalive")) {
                if (number(key, value, 5, 65535, &n))
                    b.keepAliveSeconds = int(n);
            } else if (key == QLatin1String("reconnect_min")) {
                seconds(key, value, &b.reconnectMinMs);
            } else if (key == QLatin1String("reconnect_max")) {
                seconds(key, value, &b.reconnectMaxMs);
            } else {
                unknown(section, key);
            }
        } else if (section == QLatin1String("tls")) {
            if (key == QLatin1String("ca_file"))
                readableFile(key, value, &b.caFile);
            else if (key == QLatin1String("cert_file"))
                readableFile(key, value, &b.certFile);
            else if (key == QLatin1String("key_file"))
                readableFile(key, value, &b.keyFile);
            else
                unknown(section, key);
        } else if (section == QLatin1String("topics")) {
            if (key == QLatin1String("prefix")) {
                if (value.isEmpty() || value.contains(QLatin1Char('+')) || value.contains(QLatin1Char('#'))
                    || value.startsWith(QLatin1Char('/')) || value.endsWith(QLatin1Char('/')) || value.startsWith(QLatin1Char('$'))
                    || value.contains(QChar(0)))
                    error(QCoreApplication::translate("WatchConfig", "prefix \"%1\" is not a topic prefix: it must not be empty, contain \"+\" or \"#\", "
                                                                     "begin with \"$\" or begin or end with \"/\".")
                              .arg(value));
                else
                    b.prefix = value;
            } else {
                unknown(section, key);
            }
        } else if (section == QLatin1String("outbox")) {
            if (key == QLatin1String("folder"))
                path(key, value, &config.outboxFolder);
            else if (key == QLatin1String("bound")) {
                if (number(key, value, 1, Q_INT64_C(1000000000), &n))
                    config.outboxBound = n;
            } else
                unknown(section, key);
        } else if (section == QLatin1String("settings")) {
            if (key == QLatin1String("store"))
                path(key, value, &config.settingsStore);
            else if (key == QLatin1String("customer_ini"))
                path(key, value, &config.customerIni);
            else
                unknown(section, key);
        } else {
            unknown(section, key);
        }
    }

    void unknown(const QString& section, const QString& key)
    {
        if (section.isEmpty())
            error(QCoreApplication::translate("WatchConfig", "\"%1\" stands before any section.").arg(key));
        else
            error(QCoreApplication::translate("WatchConfig", "[%1] has no setting \"%2\".").arg(section, key));
    }
};

} // namespace

WatchConfigResult parseWatchConfig(const QByteArray& text, const QString& file)
{
    WatchConfigResult result;
    Parser p{file, result.config, result.errors};
    static const QStringList sections = {QStringLiteral("broker"), QStringLiteral("tls"), QStringLiteral("topics"),
                                         QStringLiteral("outbox"), QStringLiteral("settings")};
    QString section;
    bool sectionKnown = true;
    for (const QByteArray& raw : text.split('\n')) {
        ++p.line;
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            if (!line.endsWith(QLatin1Char(']'))) {
                p.error(QCoreApplication::translate("WatchConfig", "\"%1\" is not a section heading.").arg(line));
                continue;
            }
            section = line.mid(1, line.size() - 2).trimmed().toLower();
            sectionKnown = sections.contains(section);
            if (!sectionKnown)
                p.error(QCoreApplication::translate("WatchConfig", "there is no section [%1].").arg(section));
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0) {
            p.error(QCoreApplication::translate("WatchConfig", "\"%1\" is not a \"key = value\" line.").arg(line));
            continue;
        }
        if (!sectionKnown)
            continue; // said so at its heading
        p.set(section, line.left(eq).trimmed().toLower(), line.mid(eq + 1).trimmed());
    }
    BrokerSettings& b = result.config.broker;
    if (!p.portGiven && !b.caFile.isEmpty())
        b.port = 8883;
    if (b.certFile.isEmpty() != b.keyFile.isEmpty())
        result.errors.append(QCoreApplication::translate("WatchConfig", "%1: cert_file and key_file go together: give both or neither.").arg(file));
    if (!b.certFile.isEmpty() && b.caFile.isEmpty())
        result.errors.append(QCoreApplication::translate("WatchConfig", "%1: a client certificate needs ca_file (TLS) as well.").arg(file));
    if (!b.passwordFile.isEmpty() && b.username.isEmpty())
        result.errors.append(QCoreApplication::translate("WatchConfig", "%1: password_file needs a username.").arg(file));
    if (b.reconnectMaxMs < b.reconnectMinMs)
        result.errors.append(QCoreApplication::translate("WatchConfig", "%1: reconnect_max is less than reconnect_min.").arg(file));
    return result;
}

WatchConfigResult readWatchConfig(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        WatchConfigResult result;
        result.errors.append(QCoreApplication::translate("WatchConfig", "The configuration file %1 cannot be read: %2").arg(file, f.errorString()));
        return result;
    }
    return parseWatchConfig(f.readAll(), file);
}

QString readPasswordFile(const QString& file, QString* password)
{
    const QByteArray name = QFile::encodeName(file);
    // Opened first, then checked by its descriptor: the file checked is the
    // file read.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return QCoreApplication::translate("WatchConfig", "The password file %1 cannot be read: %2").arg(file, QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return QCoreApplication::translate("WatchConfig", "The password file %1 is not a regular file.").arg(file);
    }
    if (st.st_mode & (S_IRWXG | S_IRWXO)) {
        ::close(fd);
        return QCoreApplication::translate("WatchConfig", "The password file %1 may be read or changed by others (mode %2); it is not used. "
                                                          "Make it readable by the service's user only (chmod 600).")
            .arg(file)
            .arg(QString::number(st.st_mode & 07777, 8).rightJustified(4, QLatin1Char('0')));
    }
    QFile f;
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return QCoreApplication::translate("WatchConfig", "The password file %1 cannot be read: %2").arg(file, f.errorString());
    }
    QByteArray first = f.readLine(65536);
    while (first.endsWith('\n') || first.endsWith('\r'))
        first.chop(1);
    if (first.isEmpty())
        return QCoreApplication::translate("WatchConfig", "The password file %1 is empty.").arg(file);
    *password = QString::fromUtf8(first);
    return {};
}

} // namespace tarn::forward
