#pragma once
// Ed25519 keys made by openssl while the test runs (no private key is committed), and
// signatures made the way a deployment makes them: "openssl pkeyutl -sign -rawin".
#include <QByteArray>
#include <QString>

struct SigningKey
{
    /** Makes `<name>.key` and `<name>.pub.pem` in `dir`; check ok. */
    SigningKey(const QString& dir, const QString& name);
    QByteArray sign(const QByteArray& data) const;
    QByteArray publicKeyPem() const;

    QString dir, privatePem, publicPem;
    bool ok = false;
};
