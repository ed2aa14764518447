/*
 * Makes an Ed25519 key pair by running openssl, and signs data through files in the key's folder.
 * Signing and reading the public key need a constructor that ended with ok true; on failure both
 * give an empty array.
 */
#include "SigningKeys.h"

#include <QDir>
#include <QFile>

#include "LocalServers.h"

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

SigningKey::SigningKey(const QString& folder, const QString& name) : dir(folder)
{
    privatePem = QDir(dir).filePath(name + ".key");
    publicPem = QDir(dir).filePath(name + ".pub.pem");
    // The public key is derived from the private key's file, so the first run must succeed before
    // the second starts.
    ok = runProgram("openssl", {"genpkey", "-algorithm", "ed25519", "-out", privatePem}) == 0 &&
         runProgram("openssl", {"pkey", "-in", privatePem, "-pubout", "-out", publicPem}) == 0;
}

QByteArray SigningKey::sign(const QByteArray& data) const
{
    const QString in = QDir(dir).filePath("to-sign.bin"), out = QDir(dir).filePath("to-sign.sig");
    QFile f(in);
    if (!f.open(QIODevice::WriteOnly))
        return QByteArray();
    f.write(data);
    f.close();
    // Removes an earlier call's signature, so it can't be read as this one's.
    QFile::remove(out);
    if (runProgram("openssl", {"pkeyutl", "-sign", "-rawin", "-inkey", privatePem, "-in", in, "-out", out}) != 0)
        return QByteArray();
    return readAll(out);
}

QByteArray SigningKey::publicKeyPem() const { return readAll(publicPem); }
