#pragma once
// MD5 (RFC 1321) over bytes fed in pieces, as lower-case hex. A transfer check only:
// MD5 is broken for signatures, so a matching digest proves no origin, only that a
// download or an installed file has the bytes the descriptor expects.
#include <QByteArray>
#include <QCryptographicHash>
#include <QString>
#include <cstddef>

class Md5Digest
{
public:
    Md5Digest();
    Md5Digest(const void* data, size_t length);
    explicit Md5Digest(const QByteArray& bytes);

    void reset();
    void update(const void* data, size_t length);
    void update(const QByteArray& bytes) { update(bytes.constData(), static_cast<size_t>(bytes.size())); }
    /** The 16 digest bytes of everything fed so far; feeding may go on afterwards. */
    QByteArray digest();
    QString toString();

private:
    QCryptographicHash hash_{QCryptographicHash::Md5};
    QByteArray digestBytes_;
    bool finished_ = false;
};
