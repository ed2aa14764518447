/*
 * Checks a detached Ed25519 signature with OpenSSL and builds the bytes it covers. DescriptorKey
 * parses the PEM text once through readPublicKey, and its verify can then run repeatedly on the
 * held key; verifyDescriptorSignature does both steps for a single check. Refusals come back as a
 * SignatureVerdict instead of an exception, and signatureRefusalText turns that into log text. The
 * constructor and verify both empty the thread's OpenSSL error queue.
 */
#include "services/update/DescriptorSignature.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace {

constexpr int kSignatureSize = 64;   // Ed25519

struct BioFree { void operator()(BIO* b) const { BIO_free(b); } };
struct MdCtxFree { void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); } };

// Empty text, text that does not parse and a key of another kind all give null, which check later
// reports as NoPublicKey.
std::shared_ptr<EVP_PKEY> readPublicKey(const QByteArray& pem)
{
    if (pem.isEmpty())
        return nullptr;
    // The BIO reads the PEM bytes in place without copying them, so `pem` must outlive it.
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.constData(), pem.size()));
    if (!bio)
        return nullptr;
    // The deleter is stored in the shared_ptr here, so code that sees only the forward declaration
    // of EVP_PKEY can still destroy the key.
    std::shared_ptr<EVP_PKEY> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    // Only Ed25519: a key of another kind must not let another algorithm decide.
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519)
        return nullptr;
    return key;
}

// The order of the tests decides the verdict: with neither key nor signature the answer is
// NoPublicKey, not Missing.
SignatureVerdict check(EVP_PKEY* key, const QByteArray& data, const QByteArray& signature)
{
    if (!key)
        return SignatureVerdict::NoPublicKey;
    if (signature.isEmpty())
        return SignatureVerdict::Missing;
    // A signature in hex text, 128 characters long, ends here as Wrong before OpenSSL sees it.
    if (signature.size() != kSignatureSize)
        return SignatureVerdict::Wrong;
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    // Ed25519 hashes the message itself: no digest is named, the whole text goes in at once.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key) != 1)
        return SignatureVerdict::Wrong;
    // EVP_DigestVerify returns 1 for a match, 0 for a mismatch and may return a negative value on
    // error, so only 1 counts.
    const int ok = EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                                    static_cast<size_t>(signature.size()),
                                    reinterpret_cast<const unsigned char*>(data.constData()),
                                    static_cast<size_t>(data.size()));
    return ok == 1 ? SignatureVerdict::Valid : SignatureVerdict::Wrong;
}

}  // namespace

DescriptorKey::DescriptorKey(const QByteArray& publicKeyPem) : key_(readPublicKey(publicKeyPem))
{
    ERR_clear_error();   // a refusal leaves nothing in this thread's queue for the TLS code to find
}

SignatureVerdict DescriptorKey::verify(const QByteArray& data, const QByteArray& signature) const
{
    // The verdict is kept in a variable because check is what may queue errors; clearing has to
    // come after it.
    const SignatureVerdict verdict = check(key_.get(), data, signature);
    ERR_clear_error();
    return verdict;
}

SignatureVerdict verifyDescriptorSignature(const QByteArray& data, const QByteArray& signature,
                                           const QByteArray& publicKeyPem)
{
    return DescriptorKey(publicKeyPem).verify(data, signature);
}

QByteArray descriptorSigningHeader(const QString& address)
{
    return "Lumaris update descriptor for " + address.toUtf8() + "\n";
}

// verify adds no header itself, so data signed this way must pass through here first. The header's
// line feed marks where the address ends: without it, address "ab" with descriptor "c" and address
// "a" with "bc" would give the same bytes.
QByteArray descriptorSignedBytes(const QString& address, const QByteArray& descriptor)
{
    return descriptorSigningHeader(address) + descriptor;
}

QString signatureRefusalText(SignatureVerdict verdict)
{
    // Without a default case, a compiler can warn when a new verdict has no text. Valid falls out
    // to the empty string.
    switch (verdict) {
    case SignatureVerdict::Valid:
        break;
    case SignatureVerdict::NoPublicKey:
        return QStringLiteral("No Ed25519 public key to check the update descriptor with, the patch is refused.");
    case SignatureVerdict::Missing:
        return QStringLiteral("The update descriptor came without a signature, the patch is refused.");
    case SignatureVerdict::Wrong:
        return QStringLiteral("The update descriptor's signature does not match, the patch is refused.");
    }
    return QString();
}
