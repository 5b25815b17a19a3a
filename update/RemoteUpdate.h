#pragma once
// The update component: fetches the signed update information from the
// maker's server, downloads the update file, checks it and starts its
// installation. It works asynchronously on the user-interface thread and
// reports through its signals, as the update windows expect:
//   UpdateInfoReceived  the information arrived and its signature is good
//   HTTPStatus          the server's status of each answer (200 included)
//   ConnectionError     no answer: refused, unknown host, time-out, ...
//   DownloadProgress    while the update file arrives
//   DownloadComplete    the file arrived and matches its signed size and SHA-256
//   UpdateFailed        anything else that stops the work (a document that is
//                       not valid or not signed, a download that does not
//                       match, a file that cannot be written), in words
// Nothing downloaded is kept, opened or run unless it matches the signed
// information; a file that does not match is deleted.
//
// Where updates come from and whose signature they need is fixed when the
// component is made (the program's built-in maker's host and key, or the
// installation's own read-only configuration; see UpdateSettings.h), never
// by anything the user's settings hold.
#include "update/UpdateDocument.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <memory>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;

namespace tarn {
class Clock;
class Launcher;
} // namespace tarn

namespace tarn::update {

// The update host ("https://host[:port]"; plain "http" only for a loopback
// address) and the maker's Ed25519 public key (32 bytes) its documents must
// be signed with.
struct UpdateSource {
    QString host;
    QByteArray publicKey;
};

class RemoteUpdate final : public QObject {
    Q_OBJECT
public:
    // What DownloadUpdate answers.
    enum DownloadStatus : qint32 {
        DownloadStarted = 0,
        AlreadyDownloading = -1,
        StillChecking = -2,
        NoUpdateInformation = -3,
    };
    // What Activity answers.
    enum ActivityState : qint32 { Idle = 0,
                                  FetchingInformation = 1,
                                  Downloading = 2 };

    // `clock` tells the age of a signed document (the system's time
    // without one).
    RemoteUpdate(Launcher& launcher, UpdateSource source, const Clock* clock = nullptr, QObject* parent = nullptr);
    ~RemoteUpdate() override;

    const QString& remotehost() const { return m_source.host; }
    const QByteArray& publicKey() const { return m_source.publicKey; }
    // The folder on the host and the information file's name.
    QString remotepath = QStringLiteral("/Downloads/");
    QString remotefile = QStringLiteral("remoteupdate.rup");

    // Time limits, in milliseconds. An answer that stays silent for
    // `timeoutMs` fails; so does the update information when it is not all
    // there within `informationLimitMs`, and a download that takes longer
    // than `downloadGraceMs` plus its size at `minimumBytesPerSecond`, so
    // that a server sending a byte now and then cannot hold the check open.
    int timeoutMs = 30000;
    int informationLimitMs = 30000;
    int downloadGraceMs = 30000;
    qint64 minimumBytesPerSecond = 8 * 1024;
    // The whole time a download of `size` bytes may take.
    qint64 downloadLimitMs(qint64 size) const;

    // Starts fetching the update information.
    void CheckUpdate();
    // Starts downloading the update file into `folder`.
    qint32 DownloadUpdate(const QString& folder);
    // Stops what is going on; a partly downloaded file is deleted.
    void Cancel();
    // Starts the installation of the downloaded, checked update: an
    // executable installer is started itself, any other package is handed to
    // the desktop (xdg-open). Never through a shell. False when there is no
    // checked download or it could not be started.
    bool RunUpdate();

    const UpdateInfo& Info() const { return m_info; }
    qint32 Activity() const { return m_activity; }
    // The checked download, once DownloadComplete has been signalled.
    QString downloadedFile() const { return m_ready; }

signals:
    void UpdateInfoReceived(const tarn::update::UpdateInfo& info);
    void HTTPStatus(qint32 status, const QString& text);
    void ConnectionError(qint32 number, const QString& description);
    void DownloadProgress(qint32 unused, qint32 bytesReceived, qint32 percent, qint32 bytesPerSecond);
    void DownloadComplete();
    void UpdateFailed(const QString& text);

private:
    QUrl urlOf(const QString& fileName, QString* error) const;
    QNetworkReply* get(const QUrl& url, qint64 limitMs);
    void stopClocks();
    void watch(QNetworkReply* reply, qint64 limitMs);
    void timedOut();
    void overLimit();
    bool reportReplyFailure(QNetworkReply* reply);
    void informationFinished();
    void downloadData();
    void downloadFinished();
    void discardDownload();
    void finish();

    Launcher& m_launcher;
    UpdateSource m_source;
    const Clock* m_wallClock;
    QNetworkAccessManager* m_network;
    QPointer<QNetworkReply> m_reply;
    QTimer m_silence;
    QTimer m_limit;
    qint64 m_limitMs = 0;
    bool m_timedOut = false;
    bool m_overLimit = false;
    qint32 m_activity = Idle;
    UpdateInfo m_info;
    bool m_haveInfo = false;
    QByteArray m_infoBuffer;
    std::unique_ptr<QFile> m_part;
    QString m_target;
    QString m_ready;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    qint64 m_received = 0;
    QElapsedTimer m_clock;
};

} // namespace tarn::update
