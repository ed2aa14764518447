#pragma once
// The detached Ed25519 signature of the update descriptor: the maker signs a line naming
// the product and the descriptor's address, then the descriptor's bytes as published, and
// the program trusts them only when the signature checks out with its deployment's key.
#include <QByteArray>
#include <QString>
#include <memory>

typedef struct evp_pkey_st EVP_PKEY;

enum class SignatureVerdict
{
    Valid,
    NoPublicKey,   // the key file is missing, unreadable or not an Ed25519 public key
    Missing,       // no signature came with the descriptor
    Wrong,         // a signature that does not match these bytes and this key
};

/** The deployment's public key, read once from its PEM text. */
class DescriptorKey
{
public:
    explicit DescriptorKey(const QByteArray& publicKeyPem);
    /** False when the PEM text is no Ed25519 public key. */
    bool isValid() const { return key_ != nullptr; }
    SignatureVerdict verify(const QByteArray& data, const QByteArray& signature) const;

private:
    std::shared_ptr<EVP_PKEY> key_;
};

/** The line the maker signs before the descriptor's bytes: "Lumaris update descriptor for "
 *  + the address the program fetches it from + a line feed. A descriptor signed for another
 *  product or another address does not prove itself here. */
QByteArray descriptorSigningHeader(const QString& address);
/** The bytes a descriptor fetched from `address` is signed as: the header, then the descriptor. */
QByteArray descriptorSignedBytes(const QString& address, const QByteArray& descriptor);

/** Checks `signature` (the 64 raw bytes of an Ed25519 signature, as
 *  "openssl pkeyutl -sign -rawin" writes them) over `data` with the PEM public key. */
SignatureVerdict verifyDescriptorSignature(const QByteArray& data, const QByteArray& signature,
                                           const QByteArray& publicKeyPem);

/** The log text for a verdict other than Valid. */
QString signatureRefusalText(SignatureVerdict verdict);
