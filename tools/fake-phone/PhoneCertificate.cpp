#include "PhoneCertificate.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

std::optional<PhoneCertificate> PhoneCertificate::loadOrMake(
    const QString &folder, const QString &deviceId, QString *error)
{
    QDir().mkpath(folder);
    const QString certPath = QDir(folder).filePath(QStringLiteral("certificate.pem"));
    const QString keyPath = QDir(folder).filePath(QStringLiteral("privateKey.pem"));
    if (!QFile::exists(certPath) || !QFile::exists(keyPath)) {
        QProcess openssl;
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        openssl.start(QStringLiteral("openssl"),
            { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("3650"), QStringLiteral("-subj"),
                QStringLiteral("/O=KDE/OU=Kde connect/CN=%1").arg(deviceId), QStringLiteral("-keyout"), keyPath,
                QStringLiteral("-out"), certPath });
        if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit
            || openssl.exitCode() != 0) {
            *error = QStringLiteral("openssl could not make a certificate: %1%2")
                         .arg(openssl.errorString(), QString::fromLocal8Bit(openssl.readAll()));
            QFile::remove(certPath);
            QFile::remove(keyPath);
            return std::nullopt;
        }
    }
    PhoneCertificate c;
    c.certificate = QSslCertificate(readAll(certPath), QSsl::Pem);
    c.key = QSslKey(readAll(keyPath), QSsl::Rsa, QSsl::Pem);
    if (c.certificate.isNull() || c.key.isNull()) {
        *error = QStringLiteral("unreadable certificate or key in %1").arg(folder);
        return std::nullopt;
    }
    return c;
}
