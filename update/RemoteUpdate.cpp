#include "update/RemoteUpdate.h"
#include "platform/Clock.h"
#include "platform/Launcher.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>
#include <limits>

namespace tarn::update {

namespace {

// The update information is a few kilobytes; a bigger answer is not one.
constexpr qint64 MaxInformationBytes = 256 * 1024;

// Data is collected under this name, and the file gets its real name only after its size and
// checksum have been checked.
QString partFileOf(const QString& target)
{
    return target + QStringLiteral(".part");
}

} // namespace

// clock may be null; informationFinished then takes the system time. The network manager is a
// child of this object and is deleted with it.
RemoteUpdate::RemoteUpdate(Launcher& launcher, UpdateSource source, const Clock* clock, QObject* parent)
    : QObject(parent), m_launcher(launcher), m_source(std::move(source)), m_wallClock(clock),
      m_network(new QNetworkAccessManager(this))
{
    setObjectName(QStringLiteral("RemoteUpdate1"));
    m_silence.setSingleShot(true);
    connect(&m_silence, &QTimer::timeout, this, [this] { timedOut(); });
    m_limit.setSingleShot(true);
    connect(&m_limit, &QTimer::timeout, this, [this] { overLimit(); });
}

// The time allowed is a fixed grace plus the time the file takes at the slowest accepted speed.
// With a grace of 30000 ms and 10000 bytes a second, 5000000 bytes would get 30000 + 500000 =
// 530000 ms. The max keeps a minimum speed of 0 from dividing by zero.
qint64 RemoteUpdate::downloadLimitMs(qint64 size) const
{
    return qint64(downloadGraceMs) + size * 1000 / std::max<qint64>(1, minimumBytesPerSecond);
}

// Cancel disconnects the reply before aborting it, so no handler runs on a half-destroyed object,
// and it removes an unfinished part file.
RemoteUpdate::~RemoteUpdate()
{
    Cancel();
}

QUrl RemoteUpdate::urlOf(const QString& fileName, QString* error) const
{
    QUrl url(m_source.host.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const bool loopback = QHostAddress(url.host()).isLoopback();
    if (!url.isValid() || url.host().isEmpty() || !(scheme == QLatin1String("https") || (scheme == QLatin1String("http") && loopback))) {
        *error = tr("The update host \"%1\" is not a valid address. It must start with https:// "
                    "(http:// only for this computer's loopback address).")
                     .arg(m_source.host);
        return {};
    }
    url.setPath(remotepath + fileName);
    return url;
}

QNetworkReply* RemoteUpdate::get(const QUrl& url, qint64 limitMs)
{
    QNetworkRequest request(url);
    // A redirect is followed only within the same scheme, host and port, so the server cannot move
    // the request from https to http or to another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    // A cached answer could hide a newer update description.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply* reply = m_network->get(request);
    watch(reply, limitMs);
    return reply;
}

// Two clocks run on every answer: the silence between two pieces of it,
// and the whole time it may take.
void RemoteUpdate::watch(QNetworkReply* reply, qint64 limitMs)
{
    // The flags belong to one reply. Left over from an earlier one, they would make
    // reportReplyFailure blame a time-out that did not happen.
    m_timedOut = false;
    m_overLimit = false;
    m_silence.start(timeoutMs);
    m_limitMs = limitMs;
    // QTimer takes an int, which ends at about 24.8 days in milliseconds. m_limitMs keeps the full
    // value for the error message.
    m_limit.start(int(std::min<qint64>(limitMs, std::numeric_limits<int>::max())));
    // Headers and data restart only the silence timer. m_limit runs on, so a server that sends a
    // few bytes now and then is still stopped.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] { m_silence.start(timeoutMs); });
    connect(reply, &QNetworkReply::downloadProgress, this, [this] { m_silence.start(timeoutMs); });
}

void RemoteUpdate::stopClocks()
{
    m_silence.stop();
    m_limit.stop();
}

void RemoteUpdate::timedOut()
{
    if (!m_reply)
        return;
    // Set before the abort, because the finished handler can run inside abort() and reads the flag
    // there.
    m_timedOut = true;
    m_reply->abort(); // finishes the reply, whose handler reports the time-out
}

void RemoteUpdate::overLimit()
{
    if (!m_reply)
        return;
    m_overLimit = true;
    m_reply->abort();
}

bool RemoteUpdate::reportReplyFailure(QNetworkReply* reply)
{
    if (m_overLimit) {
        const QString seconds = QString::number(m_limitMs / 1000.0);
        emit ConnectionError(QNetworkReply::TimeoutError,
                             m_activity == FetchingInformation
                                 ? tr("The update server %1 did not send the update information within %2 seconds.")
                                       .arg(reply->url().host(), seconds)
                                 : tr("The update server %1 sent the update too slowly: %2 of %3 bytes in %4 "
                                      "seconds (at least %5 bytes a second are needed).")
                                       .arg(reply->url().host())
                                       .arg(m_received)
                                       .arg(m_info.size)
                                       .arg(seconds)
                                       .arg(minimumBytesPerSecond));
        return true;
    }
    if (m_timedOut) {
        emit ConnectionError(QNetworkReply::TimeoutError,
                             tr("The update server %1 did not answer within %2 seconds.")
                                 .arg(reply->url().host())
                                 .arg(timeoutMs / 1000.0));
        return true;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        const int code = status.toInt();
        emit HTTPStatus(code, reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
        if (code != 200)
            return true;
    }
    if (reply->error() != QNetworkReply::NoError) {
        emit ConnectionError(reply->error(), reply->errorString());
        return true;
    }
    return false;
}

void RemoteUpdate::CheckUpdate()
{
    if (m_activity != Idle)
        return;
    QString error;
    const QUrl url = urlOf(remotefile, &error);
    if (url.isEmpty()) {
        emit UpdateFailed(error);
        return;
    }
    m_activity = FetchingInformation;
    m_infoBuffer.clear();
    m_reply = get(url, informationLimitMs);
    QNetworkReply* reply = m_reply;
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        m_infoBuffer += reply->readAll();
        if (m_infoBuffer.size() > MaxInformationBytes) {
            reply->disconnect(this);
            reply->abort();
            reply->deleteLater();
            m_reply = nullptr;
            stopClocks();
            m_activity = Idle;
            emit UpdateFailed(tr("The update information from the server is not valid (it is too large)."));
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this] { informationFinished(); });
}

void RemoteUpdate::informationFinished()
{
    QNetworkReply* reply = m_reply;
    stopClocks();
    m_reply = nullptr;
    reply->deleteLater();
    if (reply->isOpen())
        m_infoBuffer += reply->readAll();
    const bool failed = reportReplyFailure(reply);
    m_activity = Idle;
    if (failed)
        return;
    QString error;
    const QDateTime now = m_wallClock ? m_wallClock->now() : QDateTime::currentDateTimeUtc();
    const std::optional<UpdateInfo> info = readDocument(m_infoBuffer, m_source.publicKey, now, &error);
    m_infoBuffer.clear();
    if (!info) {
        emit UpdateFailed(error + tr("\nIt was ignored; no update is offered."));
        return;
    }
    m_info = *info;
    m_haveInfo = true;
    m_ready.clear();
    emit UpdateInfoReceived(m_info);
}

qint32 RemoteUpdate::DownloadUpdate(const QString& folder)
{
    if (m_activity == FetchingInformation)
        return StillChecking;
    if (m_activity == Downloading)
        return AlreadyDownloading;
    if (!m_haveInfo)
        return NoUpdateInformation;

    // Failures found here arrive as events, after the caller has set itself
    // up for the download, like every other outcome.
    auto failLater = [this](const QString& text) {
        QMetaObject::invokeMethod(
            this, [this, text] { emit UpdateFailed(text); }, Qt::QueuedConnection);
        return DownloadStarted;
    };
    QString error;
    const QUrl url = urlOf(m_info.file, &error);
    if (url.isEmpty())
        return failLater(error);
    m_target = QDir(folder).filePath(m_info.file);
    m_part = std::make_unique<QFile>(partFileOf(m_target));
    if (!m_part->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        const QString why = m_part->errorString();
        m_part.reset();
        return failLater(tr("The update cannot be saved as %1: %2").arg(partFileOf(m_target), why));
    }
    m_ready.clear();
    m_hash.reset();
    m_received = 0;
    m_clock.start();
    m_activity = Downloading;
    m_reply = get(url, downloadLimitMs(m_info.size));
    connect(m_reply, &QNetworkReply::readyRead, this, [this] { downloadData(); });
    connect(m_reply, &QNetworkReply::finished, this, [this] { downloadFinished(); });
    return DownloadStarted;
}

void RemoteUpdate::downloadData()
{
    if (!m_reply || !m_part || !m_reply->isOpen())
        return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QByteArray data = m_reply->readAll();
    if (status.isValid() && status.toInt() != 200)
        return; // an error page, reported when the answer ends
    if (data.isEmpty())
        return;
    if (m_received + data.size() > m_info.size) {
        discardDownload();
        emit UpdateFailed(tr("The downloaded update is larger than the %1 bytes of its signed description.\n"
                             "It was deleted; nothing was run.")
                              .arg(m_info.size));
        return;
    }
    if (m_part->write(data) != data.size()) {
        const QString why = m_part->errorString();
        discardDownload();
        emit UpdateFailed(tr("The update cannot be saved as %1: %2").arg(partFileOf(m_target), why));
        return;
    }
    m_hash.addData(data);
    m_received += data.size();
    const qint64 ms = qMax<qint64>(1, m_clock.elapsed());
    const qint32 percent = m_info.size > 0 ? qint32(m_received * 100 / m_info.size) : 100;
    emit DownloadProgress(0, qint32(m_received), percent, qint32(qMin<qint64>(m_received * 1000 / ms, INT32_MAX)));
}

void RemoteUpdate::downloadFinished()
{
    downloadData();
    if (!m_reply)
        return; // already given up in downloadData
    QNetworkReply* reply = m_reply;
    stopClocks();
    m_reply = nullptr;
    reply->deleteLater();
    if (reportReplyFailure(reply)) {
        discardDownload();
        return;
    }
    if (m_received != m_info.size) {
        discardDownload();
        emit UpdateFailed(tr("The downloaded update has %1 bytes instead of the %2 bytes of its signed description.\n"
                             "It was deleted; nothing was run.")
                              .arg(m_received)
                              .arg(m_info.size));
        return;
    }
    if (m_hash.result() != m_info.sha256) {
        discardDownload();
        emit UpdateFailed(tr("The downloaded update does not match the SHA-256 checksum of its signed description.\n"
                             "It was deleted; nothing was run."));
        return;
    }
    if (!m_part->flush()) {
        const QString why = m_part->errorString();
        discardDownload();
        emit UpdateFailed(tr("The update cannot be saved as %1: %2").arg(partFileOf(m_target), why));
        return;
    }
    m_part->close();
    QFile::remove(m_target);
    if (!m_part->rename(m_target)) {
        const QString why = m_part->errorString();
        discardDownload();
        emit UpdateFailed(tr("The update cannot be saved as %1: %2").arg(m_target, why));
        return;
    }
    m_part.reset();
    m_ready = m_target;
    m_activity = Idle;
    emit DownloadComplete();
}

// Ends a download and deletes its part file without emitting anything; callers report the reason
// themselves. Absent pieces are skipped, so it also works when nothing is running.
void RemoteUpdate::discardDownload()
{
    if (m_reply) {
        QNetworkReply* reply = m_reply;
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    stopClocks();
    if (m_part) {
        m_part->close();
        m_part->remove();
        m_part.reset();
    }
    m_activity = Idle;
}

// Stops whatever is running without a signal. A download that has already completed stays ready
// for RunUpdate.
void RemoteUpdate::Cancel()
{
    if (m_activity == FetchingInformation && m_reply) {
        QNetworkReply* reply = m_reply;
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
        stopClocks();
        m_infoBuffer.clear();
        m_activity = Idle;
        return;
    }
    discardDownload();
}

bool RemoteUpdate::RunUpdate()
{
    if (m_ready.isEmpty() || m_activity != Idle)
        return false;
    // Checked again just before it is started: the file may have been
    // changed since it arrived.
    QFile file(m_ready);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray head;
    if (file.open(QIODevice::ReadOnly)) {
        head = file.peek(4);
        hash.addData(&file);
    }
    if (file.size() != m_info.size || hash.result() != m_info.sha256) {
        file.close();
        QFile::remove(m_ready);
        m_ready.clear();
        emit UpdateFailed(tr("The downloaded update no longer matches its signed description.\n"
                             "It was deleted; nothing was run."));
        return false;
    }
    file.close();
    if (head == QByteArrayLiteral("\x7f"
                                  "ELF")) {
        // An installer program: started itself, with no arguments.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return m_launcher.start(m_ready, {});
    }
    const QString opener = m_launcher.findProgram(QStringLiteral("xdg-open"));
    return !opener.isEmpty() && m_launcher.start(opener, {m_ready});
}

} // namespace tarn::update
