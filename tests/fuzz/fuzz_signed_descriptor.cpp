// The signed update descriptor: the signature check, and the descriptor read that only a
// valid signature lets through. The first byte picks what the rest is:
//   even  a descriptor, signed here with a key made at start-up: it must be accepted, and
//         every entry read from it must lie in the program folder and come from the host;
//   odd   a 64-byte signature and a descriptor: made up, it must never be accepted;
//   with bit 1 set as well, the rest is a public key file checked against a fixed signature.
#include <QByteArray>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <memory>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include "services/update/DescriptorSignature.h"
#include "services/update/PatchDescriptorReader.h"

namespace {

struct Signer
{
    EVP_PKEY* key = nullptr;
    QByteArray publicPem;
    std::unique_ptr<DescriptorKey> check;

    Signer()
    {
        key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
        BIO* bio = BIO_new(BIO_s_mem());
        if (!key || !bio || PEM_write_bio_PUBKEY(bio, key) != 1)
            __builtin_trap();
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        publicPem = QByteArray(data, static_cast<int>(size));
        BIO_free(bio);
        check = std::make_unique<DescriptorKey>(publicPem);
        if (!check->isValid())
            __builtin_trap();
    }

    QByteArray sign(const QByteArray& data) const
    {
        unsigned char sig[64];
        size_t length = sizeof sig;
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        if (!ctx || EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key) != 1 ||
            EVP_DigestSign(ctx, sig, &length, reinterpret_cast<const unsigned char*>(data.constData()),
                           static_cast<size_t>(data.size())) != 1)
            __builtin_trap();
        EVP_MD_CTX_free(ctx);
        return QByteArray(reinterpret_cast<const char*>(sig), static_cast<int>(length));
    }
};

const Signer& signer()
{
    static const Signer s;
    return s;
}

void readSigned(const QByteArray& descriptor)
{
    const QString program = QStringLiteral("/nonexistent/lumaris-fuzz/");
    const QStringList hosts{QStringLiteral("updates.test")};
    PatchRuleContext context{QStringLiteral("Norvale"), QStringLiteral("LUMARIS"), QStringLiteral("1.0.0.0"),
                             QString(), program};
    PatchDescriptorReader reader(context, hosts);
    PatchFileList patches;
    reader.readDescriptorData(patches, descriptor);
    for (const PatchFileEntry& e : patches)
        if (!e.path.startsWith(program) || !PatchDescriptorReader::isAllowedPatchUrl(e.url, hosts))
            __builtin_trap();   // an entry outside the program folder, or from elsewhere
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    const Signer& s = signer();
    if ((data[0] & 1) == 0) {
        if (s.check->verify(rest, s.sign(rest)) != SignatureVerdict::Valid)
            __builtin_trap();
        readSigned(rest);
    } else if ((data[0] & 2) == 0) {
        const QByteArray signature = rest.left(64), descriptor = rest.mid(64);
        if (s.check->verify(descriptor, signature) == SignatureVerdict::Valid)
            __builtin_trap();   // a signature made without the key
    } else {
        static const QByteArray message = "<update/>";
        verifyDescriptorSignature(message, QByteArray(64, '\x5a'), rest);
    }
    return 0;
}
