/*
 * Wraps Qt's MD5 hash so that bytes can be fed in pieces and the digest read in between; feeding
 * marks the stored digest stale, and digest recomputes it only then.
 */
#include "services/update/Md5Digest.h"

Md5Digest::Md5Digest() = default;

Md5Digest::Md5Digest(const void* data, size_t length)
{
    update(data, length);
}

Md5Digest::Md5Digest(const QByteArray& bytes)
{
    update(bytes);
}

void Md5Digest::reset()
{
    hash_.reset();
    finished_ = false;
}

void Md5Digest::update(const void* data, size_t length)
{
    // A zero length never reaches Qt, so the pointer may be null then.
    if (length > 0)
        hash_.addData(static_cast<const char*>(data), static_cast<int>(length));
    finished_ = false;
}

QByteArray Md5Digest::digest()
{
    if (!finished_) {
        digestBytes_ = hash_.result();   // Qt finishes a copy: the message can go on
        finished_ = true;
    }
    return digestBytes_;
}

QString Md5Digest::toString()
{
    return QString::fromLatin1(digest().toHex());
}
