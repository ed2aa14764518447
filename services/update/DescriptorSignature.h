#pragma once
// The detached Ed25519 signature of the update descriptor: the maker signs the
// descriptor's bytes as published, and the program trusts them only when the signature
// checks out with the public key of its deployment.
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

/** Checks `signature` (the 64 raw bytes of an Ed25519 signature, as
 *  "openssl pkeyutl -sign -rawin" writes them) over `data` with the PEM public key. */
SignatureVerdict verifyDescriptorSignature(const QByteArray& data, const QByteArray& signature,
                                           const QByteArray& publicKeyPem);

/** The log text for a verdict other than Valid. */
QString signatureRefusalText(SignatureVerdict verdict);
