#pragma once
// What the update tests share: a maker's key, an update file, its signed
// information on a local server, and a record of the component's events.
#include "UpdateServer.h"
#include "platform/testing/Fakes.h"
#include "update/RemoteUpdate.h"
#include "update/UpdateDocument.h"

#include <QCryptographicHash>
#include <QStringList>
#include <QTemporaryDir>

namespace tarn::update::testing {

inline QByteArray makerKey() { return QByteArray::fromHex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60"); }
inline QByteArray otherKey() { return QByteArray::fromHex("4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb"); }

inline const QString InfoPath = QStringLiteral("/Downloads/remoteupdate.rup");

// An update file of `size` bytes (a package unless it starts with `head`).
inline QByteArray packageBytes(int size, const QByteArray& head = "!<arch>\n")
{
    QByteArray b = head;
    for (int i = 0; b.size() < size; ++i)
        b += char('a' + i % 26);
    return b.left(size);
}

// The information of an update file, signed `issued` (now when invalid).
inline UpdateInfo infoFor(const QByteArray& bytes, const QString& version = QStringLiteral("1.1.0"),
                          const QString& file = QStringLiteral("tarnwick-remote_1.1.0.deb"), QDateTime issued = {})
{
    return UpdateInfo{QStringLiteral("Tarnwick Remote"), version, QStringLiteral("3-1-2027"),
                      QStringLiteral("Faster polling.\nNew report layout."), file, qint32(bytes.size()),
                      QCryptographicHash::hash(bytes, QCryptographicHash::Sha256),
                      issued.isValid() ? issued : QDateTime::currentDateTimeUtc()};
}

// The local server and the tests' maker key as the component's source.
inline UpdateSource testSource(const UpdateServer& server)
{
    return UpdateSource{server.host(), publicKeyOf(makerKey())};
}

// Every event of a component, as text, in order.
struct EventLog {
    explicit EventLog(RemoteUpdate& u)
    {
        QObject::connect(&u, &RemoteUpdate::UpdateInfoReceived, &u, [this](const UpdateInfo& i) { events << QStringLiteral("info ") + i.version; });
        QObject::connect(&u, &RemoteUpdate::HTTPStatus, &u, [this, &u](qint32 s, const QString& t) {
            events << QStringLiteral("http %1 %2 (activity %3)").arg(s).arg(t).arg(u.Activity());
        });
        QObject::connect(&u, &RemoteUpdate::ConnectionError, &u, [this](qint32 n, const QString& d) {
            events << QStringLiteral("connection %1").arg(n);
            descriptions << d;
        });
        QObject::connect(&u, &RemoteUpdate::DownloadProgress, &u, [this](qint32, qint32 bytes, qint32 percent, qint32 rate) {
            progress << std::array<qint32, 3>{bytes, percent, rate};
        });
        QObject::connect(&u, &RemoteUpdate::DownloadComplete, &u, [this] { events << QStringLiteral("complete"); });
        QObject::connect(&u, &RemoteUpdate::UpdateFailed, &u, [this](const QString& t) {
            events << QStringLiteral("failed");
            descriptions << t;
        });
    }
    QStringList events;
    QStringList descriptions;
    QList<std::array<qint32, 3>> progress;
};

} // namespace tarn::update::testing
