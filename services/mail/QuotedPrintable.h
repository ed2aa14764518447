#pragma once
// Quoted-printable coding (RFC 2045, 6.7) without line breaks of its own; the
// content formatter adds the soft breaks.
#include <QByteArray>
#include <QObject>
#include <QString>

class QuotedPrintable : public QObject
{
public:
    /** Bytes 32..126 except "=" stay; every other byte becomes "=XX" (upper-case hex). */
    static QString encodeQuotedPrintable(const QByteArray& input);
    /** "=XX" (either case of hex digit) gives one byte; a soft break ("=" CR LF or "=" LF)
     *  is dropped; any other character gives its Latin-1 byte, a stray "=" included. */
    static QByteArray decodeQuotedPrintable(const QString& input);
};
