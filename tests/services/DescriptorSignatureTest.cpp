// The descriptor's detached Ed25519 signature, with keys and signatures made by openssl.
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "LocalServers.h"
#include "SigningKeys.h"
#include "services/update/DescriptorSignature.h"

namespace {

QByteArray readPem(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(DescriptorSignature, ProvesTheExactBytesWithTheDeploymentKeyOnly)
{
    QTemporaryDir dir;
    const SigningKey maker(dir.path(), "maker"), stranger(dir.path(), "stranger");
    ASSERT_TRUE(maker.ok && stranger.ok);
    const QString rsaKey = dir.filePath("rsa.key"), rsaPub = dir.filePath("rsa.pub.pem");
    ASSERT_EQ(runProgram("openssl", {"genpkey", "-algorithm", "rsa", "-pkeyopt", "rsa_keygen_bits:2048", "-out", rsaKey}), 0);
    ASSERT_EQ(runProgram("openssl", {"pkey", "-in", rsaKey, "-pubout", "-out", rsaPub}), 0);
    const QByteArray rsaPem = readPem(rsaPub);
    ASSERT_FALSE(rsaPem.isEmpty());

    const QByteArray descriptor = "<update><windows><Norvale/></windows></update>\n";
    const QByteArray good = maker.sign(descriptor);
    ASSERT_EQ(good.size(), 64);
    QByteArray tampered = descriptor;
    tampered[10] = tampered[10] ^ 0x20;
    QByteArray flippedSignature = good;
    flippedSignature[63] = flippedSignature[63] ^ 0x01;

    struct Case { const char* name; QByteArray data, signature, key; SignatureVerdict verdict; };
    const Case cases[] = {
        {"signed by the maker", descriptor, good, maker.publicKeyPem(), SignatureVerdict::Valid},
        {"one byte of the descriptor changed", tampered, good, maker.publicKeyPem(), SignatureVerdict::Wrong},
        {"one bit of the signature changed", descriptor, flippedSignature, maker.publicKeyPem(), SignatureVerdict::Wrong},
        {"signed by another key", descriptor, stranger.sign(descriptor), maker.publicKeyPem(), SignatureVerdict::Wrong},
        {"a byte added at the end", descriptor + " ", good, maker.publicKeyPem(), SignatureVerdict::Wrong},
        {"no signature", descriptor, QByteArray(), maker.publicKeyPem(), SignatureVerdict::Missing},
        {"signature cut short", descriptor, good.left(63), maker.publicKeyPem(), SignatureVerdict::Wrong},
        {"signature with a line end", descriptor, good + "\n", maker.publicKeyPem(), SignatureVerdict::Wrong},
        {"signature as hex text", descriptor, good.toHex(), maker.publicKeyPem(), SignatureVerdict::Wrong},
        {"no key file", descriptor, good, QByteArray(), SignatureVerdict::NoPublicKey},
        {"the private key as key", descriptor, good, readPem(maker.privatePem), SignatureVerdict::NoPublicKey},
        {"an RSA key", descriptor, good, rsaPem, SignatureVerdict::NoPublicKey},
        {"not PEM", descriptor, good, "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5", SignatureVerdict::NoPublicKey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(verifyDescriptorSignature(c.data, c.signature, c.key), c.verdict);
        EXPECT_EQ(signatureRefusalText(c.verdict).isEmpty(), c.verdict == SignatureVerdict::Valid);
    }
}
