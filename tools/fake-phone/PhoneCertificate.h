#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <optional>

// The phone's own TLS identity. The desktop pins a device to the certificate it paired with, so the phone
// keeps its key and certificate in a folder and reuses them across its runs; a missing pair is made with the
// openssl command (Qt has no way to make a certificate, and the command keeps the build free of OpenSSL's
// headers).
struct PhoneCertificate
{
    QSslCertificate certificate;
    QSslKey key;

    static std::optional<PhoneCertificate> loadOrMake(const QString &folder, const QString &deviceId, QString *error);
};
