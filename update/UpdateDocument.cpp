#include "update/UpdateDocument.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>
#include <QTimeZone>

#include <openssl/evp.h>

#include <limits>
#include <memory>

namespace tarn::update {

namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

const auto uc = [](const QByteArray& b) { return reinterpret_cast<const unsigned char*>(b.constData()); };

// Converts to UTC first, because the closing Z is plain text added by hand; without the conversion
// a local time would be labelled as UTC.
QString issuedText(const QDateTime& when)
{
    return when.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

} // namespace

QString Version::text() const
{
    return QStringLiteral("%1.%2.%3").arg(majorNumber).arg(minorNumber).arg(revisionNumber);
}

// Drops one trailing dot, then splits: "1.0.5." gives 1, 0 and 5, while "1.0" and "1.0.5.." give
// the wrong number of parts and so no version.
std::optional<Version> parseVersion(QString text)
{
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return std::nullopt;
    qint16 numbers[3];
    for (int i = 0; i < 3; ++i) {
        // Five digits at most keep toInt well inside an int; the limit after it refuses what a
        // qint16 cannot hold. So 32767 passes, while 40000 matches the pattern but is refused.
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
        if (!digits.match(parts[i]).hasMatch())
            return std::nullopt;
        const int n = parts[i].toInt();
        if (n > std::numeric_limits<qint16>::max())
            return std::nullopt;
        numbers[i] = qint16(n);
    }
    return Version{numbers[0], numbers[1], numbers[2]};
}

bool verifySignature(const QByteArray& publicKey, const QByteArray& message, const QByteArray& signature)
{
    // Wrong lengths are refused before OpenSSL sees them. This also stops the empty signature that
    // readDocument passes on when the Base64 text cannot be decoded.
    if (publicKey.size() != 32 || signature.size() != 64)
        return false;
    Pkey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, uc(publicKey), size_t(publicKey.size())));
    MdCtx ctx(EVP_MD_CTX_new());
    // No digest is named because Ed25519 does its own hashing; OpenSSL expects null here.
    if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Only 1 means a match. OpenSSL may return a negative number for an error, which a plain truth
    // test would take as success.
    return EVP_DigestVerify(ctx.get(), uc(signature), size_t(signature.size()), uc(message), size_t(message.size())) == 1;
}

QByteArray sign(const QByteArray& privateKey, const QByteArray& message)
{
    if (privateKey.size() != 32)
        return {};
    Pkey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, uc(privateKey), size_t(privateKey.size())));
    MdCtx ctx(EVP_MD_CTX_new());
    if (!key || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return {};
    QByteArray signature(64, '\0');
    size_t length = size_t(signature.size());
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length, uc(message), size_t(message.size())) != 1)
        return {};
    signature.resize(qsizetype(length));
    return signature;
}

// OpenSSL computes the public key from the private one, so verifySignature accepts with this
// result what sign made.
QByteArray publicKeyOf(const QByteArray& privateKey)
{
    if (privateKey.size() != 32)
        return {};
    Pkey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, uc(privateKey), size_t(privateKey.size())));
    QByteArray out(32, '\0');
    size_t length = size_t(out.size());
    if (!key || EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(out.data()), &length) != 1)
        return {};
    return out;
}

QByteArray makeDocument(const UpdateInfo& info, const QByteArray& privateKey)
{
    const QJsonObject record{
        {QStringLiteral("name"), info.name},
        {QStringLiteral("version"), info.version},
        {QStringLiteral("date"), info.date},
        {QStringLiteral("description"), info.description},
        {QStringLiteral("file"), info.file},
        {QStringLiteral("size"), info.size},
        {QStringLiteral("sha256"), QString::fromLatin1(info.sha256.toHex())},
        {QStringLiteral("issued"), issuedText(info.issued)},
    };
    // The record becomes text once, and that text is both signed and stored; writing it out again
    // for either use could give bytes that the signature does not match. If sign fails, the
    // signature is empty and readDocument refuses the document.
    const QByteArray signedText = QJsonDocument(record).toJson(QJsonDocument::Indented);
    const QJsonObject document{
        {QStringLiteral("format"), 1},
        {QStringLiteral("update"), QString::fromUtf8(signedText)},
        {QStringLiteral("signature"), QString::fromLatin1(sign(privateKey, signedText).toBase64())},
    };
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

bool isPlainFileName(const QString& name)
{
    // Refusing a leading dot covers ".", ".." and hidden names in one test.
    if (name.isEmpty() || name.size() > 255 || name.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

std::optional<UpdateInfo> readDocument(const QByteArray& document, const QByteArray& publicKey, const QDateTime& now,
                                       QString* error)
{
    auto fail = [error](const QString& why) -> std::optional<UpdateInfo> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QJsonParseError parseError;
    const QJsonDocument outer = QJsonDocument::fromJson(document, &parseError);
    if (!outer.isObject())
        return fail(QCoreApplication::translate("tarn::update::UpdateDocument", "The update information is not a valid document."));
    const QJsonObject o = outer.object();
    if (o.value(QStringLiteral("format")).toInt() != 1 || !o.value(QStringLiteral("update")).isString()
        || !o.value(QStringLiteral("signature")).isString())
        return fail(QCoreApplication::translate("tarn::update::UpdateDocument", "The update information is not a valid document."));

    const QByteArray signedText = o.value(QStringLiteral("update")).toString().toUtf8();
    const QByteArray signature = QByteArray::fromBase64(o.value(QStringLiteral("signature")).toString().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!verifySignature(publicKey, signedText, signature))
        return fail(QCoreApplication::translate("tarn::update::UpdateDocument", "The update information is not signed by the maker of Tarnwick Remote."));

    const QJsonDocument inner = QJsonDocument::fromJson(signedText, &parseError);
    if (!inner.isObject())
        return fail(QCoreApplication::translate("tarn::update::UpdateDocument", "The update information is not a valid document."));
    const QJsonObject r = inner.object();
    for (const char* field : {"name", "version", "date", "description", "file", "sha256", "issued"})
        if (!r.value(QLatin1String(field)).isString())
            return fail(QStringLiteral("The update information has no valid \"%1\".").arg(QLatin1String(field)));
    UpdateInfo info;
    info.name = r.value(QStringLiteral("name")).toString();
    info.version = r.value(QStringLiteral("version")).toString();
    info.date = r.value(QStringLiteral("date")).toString();
    info.description = r.value(QStringLiteral("description")).toString();
    info.file = r.value(QStringLiteral("file")).toString();
    if (!parseVersion(info.version))
        return fail(QCoreApplication::translate("tarn::update::UpdateDocument", "The update information has no valid \"version\"."));
    if (!isPlainFileName(info.file))
        return fail(QCoreApplication::translate("tarn::update::UpdateDocument", "The update information has no valid \"file\"."));
    const double size = r.value(QStringLiteral("size")).toDouble(-1);
    if (!r.value(QStringLiteral("size")).isDouble() || size < 0 || size > std::numeric_limits<qint32>::max() || size != double(qint64(size)))
        return fail(QCoreApplication::translate("tarn::update::UpdateDocument", "The update information has no valid \"size\"."));
    info.size = qint32(size);
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{64}$"));
    const QString sha = r.value(QStringLiteral("sha256")).toString();
    if (!hex.match(sha).hasMatch())
        return fail(QCoreApplication::translate("tarn::update::UpdateDocument", "The update information has no valid \"sha256\"."));
    info.sha256 = QByteArray::fromHex(sha.toLatin1());

    static const QRegularExpression moment(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z$"));
    const QString issued = r.value(QStringLiteral("issued")).toString();
    QDateTime when = QDateTime::fromString(issued.chopped(issued.isEmpty() ? 0 : 1), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    when.setTimeZone(QTimeZone::utc());
    if (!moment.match(issued).hasMatch() || !when.isValid())
        return fail(QCoreApplication::translate("tarn::update::UpdateDocument", "The update information has no valid \"issued\"."));
    info.issued = when;
    const QDateTime at = now.toUTC();
    if (when.addSecs(-AllowedClockSkewSeconds) > at)
        return fail(QCoreApplication::translate("tarn::update::UpdateDocument", "The update information was issued on %1 (UTC), after this computer's date %2; "
                                                                                "check this computer's clock.")
                        .arg(when.toString(QStringLiteral("yyyy-MM-dd HH:mm")), at.toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
    if (when.addDays(DocumentLifetimeDays) < at)
        return fail(QCoreApplication::translate("tarn::update::UpdateDocument", "The update information was issued on %1 (UTC) and expired %2 days later; "
                                                                                "the server offers an outdated document.")
                        .arg(when.toString(QStringLiteral("yyyy-MM-dd HH:mm")))
                        .arg(DocumentLifetimeDays));
    return info;
}

} // namespace tarn::update
