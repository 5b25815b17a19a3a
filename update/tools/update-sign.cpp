// The maker's side of the update check: makes a signing key and writes the
// signed update information of an update file.
//
//   tarnwick-update-sign new-key KEYFILE
//       writes a new private key (Base64) to KEYFILE, mode 0600, and prints
//       the public key (Base64): the key built into the program, or the
//       PublicKey of an installation's update.conf
//   tarnwick-update-sign sign KEYFILE FILE NAME VERSION DATE DESCRIPTION
//       prints the update information document of FILE (remoteupdate.rup),
//       issued now; the program accepts it for 30 days, so an offered update
//       is signed again within that time
#include "update/UpdateDocument.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <openssl/rand.h>

#include <cstdio>

using namespace tarn::update;

namespace {

int usage()
{
    std::fputs("usage: tarnwick-update-sign new-key KEYFILE\n"
               "       tarnwick-update-sign sign KEYFILE FILE NAME VERSION DATE DESCRIPTION\n",
               stderr);
    return 2;
}

int fail(const QString& text)
{
    std::fprintf(stderr, "tarnwick-update-sign: %s\n", qPrintable(text));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (args.size() == 2 && args[0] == QLatin1String("new-key")) {
        QByteArray key(32, '\0');
        if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), int(key.size())) != 1)
            return fail(QStringLiteral("no random numbers"));
        QFile f(args[1]);
        if (f.exists())
            return fail(QStringLiteral("%1 exists; not overwritten").arg(args[1]));
        if (!f.open(QIODevice::WriteOnly) || !f.setPermissions(QFile::ReadOwner | QFile::WriteOwner)
            || f.write(key.toBase64() + '\n') < 0 || !f.flush())
            return fail(QStringLiteral("cannot write %1: %2").arg(args[1], f.errorString()));
        std::printf("%s\n", publicKeyOf(key).toBase64().constData());
        return 0;
    }
    if (args.size() != 7 || args[0] != QLatin1String("sign"))
        return usage();
    QFile keyFile(args[1]);
    if (!keyFile.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1: %2").arg(args[1], keyFile.errorString()));
    const QByteArray key = QByteArray::fromBase64(keyFile.readAll().trimmed());
    if (key.size() != 32)
        return fail(QStringLiteral("%1 holds no key").arg(args[1]));
    QFile update(args[2]);
    if (!update.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1: %2").arg(args[2], update.errorString()));
    if (update.size() > 0x7fffffff)
        return fail(QStringLiteral("%1 is larger than 2 GB").arg(args[2]));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&update);
    UpdateInfo info{args[3], args[4], args[5], args[6], QFileInfo(args[2]).fileName(), qint32(update.size()), hash.result(),
                    QDateTime::currentDateTimeUtc()};
    if (!parseVersion(info.version))
        return fail(QStringLiteral("the version must be three numbers, as 1.0.5"));
    const QByteArray document = makeDocument(info, key);
    std::fwrite(document.constData(), 1, size_t(document.size()), stdout);
    std::fprintf(stderr, "tarnwick-update-sign: issued %s, good until %s (UTC)\n",
                 qPrintable(info.issued.toString(QStringLiteral("yyyy-MM-dd HH:mm"))),
                 qPrintable(info.issued.addDays(DocumentLifetimeDays).toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
    return 0;
}
