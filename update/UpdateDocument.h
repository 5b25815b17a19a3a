#pragma once
// The update information document on the maker's server and its signature.
//
// The file (remotepath + remotefile on the update host) is a JSON object:
//   {
//     "format": 1,
//     "update": "<the update record, itself a JSON object, as a string>",
//     "signature": "<Base64 of the Ed25519 signature of the UTF-8 bytes of update>"
//   }
// and the update record inside it:
//   { "name": "...", "version": "1.0.5", "date": "...", "description": "...",
//     "file": "<plain file name>", "size": <bytes>, "sha256": "<64 hex digits>",
//     "issued": "<UTC moment of signing, yyyy-MM-ddTHH:mm:ssZ>" }
// The record is signed as text so that no re-encoding of JSON can change
// what was signed. Nothing of the record is used before the signature has
// been checked against the maker's public key. A signed record is good for
// DocumentLifetimeDays after it was issued, so that an old document (say,
// one offering a version with a known flaw) cannot be served again later.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

namespace tarn::update {

// The update information record, in the order the windows show it.
struct UpdateInfo {
    QString name;
    QString version;
    QString date;
    QString description;
    QString file;
    qint32 size = 0;
    QByteArray sha256; // 32 bytes
    QDateTime issued;  // when the maker signed the record (UTC)
};

// How long a signed record is good for, and how far its issue moment may
// lie ahead of this computer's clock.
constexpr int DocumentLifetimeDays = 30;
constexpr int AllowedClockSkewSeconds = 24 * 3600;

// A version as the windows compare it: major, minor and revision.
struct Version {
    qint16 majorNumber = 0;
    qint16 minorNumber = 0;
    qint16 revisionNumber = 0;
    auto operator<=>(const Version&) const = default;
    // Written as its three numbers with dots (1, 0, 4 is "1.0.4"), as the
    // package and --version write it.
    QString text() const;
};

// Reads "1.0.5" or "1.0.5.": exactly three dot-separated whole numbers that
// fit 16 bits; nothing otherwise.
std::optional<Version> parseVersion(QString text);

// Ed25519 (OpenSSL). Keys are the raw 32 bytes; a signature is 64 bytes.
bool verifySignature(const QByteArray& publicKey, const QByteArray& message, const QByteArray& signature);
// For the maker's signing tool and for tests.
QByteArray sign(const QByteArray& privateKey, const QByteArray& message);
QByteArray publicKeyOf(const QByteArray& privateKey);

// Builds the signed document of `info` (the maker's side).
QByteArray makeDocument(const UpdateInfo& info, const QByteArray& privateKey);

// Checks and reads a document: the signature against `publicKey`, then the
// record's fields, then its age at `now`. On failure, `error` says why, in
// words for the user.
std::optional<UpdateInfo> readDocument(const QByteArray& document, const QByteArray& publicKey, const QDateTime& now,
                                       QString* error);

// A name that is safe to use as a file in the download folder: no folder
// part, no "..", no control characters, not hidden.
bool isPlainFileName(const QString& name);

} // namespace tarn::update
