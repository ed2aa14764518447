/*
 * Maps bytes to quoted-printable text and back in one pass, with no state kept between calls.
 * Encoding works on bytes, not characters, so a UTF-8 letter of two bytes becomes two escapes.
 */
#include "services/mail/QuotedPrintable.h"

QString QuotedPrintable::encodeQuotedPrintable(const QByteArray& input)
{
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(input.size() * 3);
    for (const char c : input) {
        // A plain char may be negative for bytes from 128 up, and b >> 4 is an index: 0xC3 gives
        // 12 and 3, hence "=C3".
        const unsigned char b = static_cast<unsigned char>(c);
        if (b >= 32 && b <= 126 && b != '=') {
            out.append(QLatin1Char(c));
        } else {
            out.append(QLatin1Char('='));
            out.append(QLatin1Char(hex[b >> 4]));
            out.append(QLatin1Char(hex[b & 15]));
        }
    }
    return out;
}

namespace {
int hexValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    return -1;
}
}  // namespace

QByteArray QuotedPrintable::decodeQuotedPrintable(const QString& input)
{
    QByteArray out;
    out.reserve(input.size());
    for (int i = 0; i < input.size(); ++i) {
        const QChar c = input.at(i);
        if (c == QLatin1Char('=')) {
            if (i + 2 < input.size() + 0 && input.at(i + 1) == QLatin1Char('\r') && input.at(i + 2) == QLatin1Char('\n')) {
                i += 2;
                continue;
            }
            if (i + 1 < input.size() && input.at(i + 1) == QLatin1Char('\n')) {
                i += 1;
                continue;
            }
            // Needs two characters after the "=": in "=3D" hi is 3 and lo is 13, which gives byte
            // 61. With fewer characters or a non-hex digit, control falls through to the last
            // append and the "=" is kept.
            if (i + 2 < input.size()) {
                const int hi = hexValue(input.at(i + 1));
                const int lo = hexValue(input.at(i + 2));
                if (hi >= 0 && lo >= 0) {
                    out.append(static_cast<char>(hi * 16 + lo));
                    i += 2;
                    continue;
                }
            }
        }
        out.append(static_cast<char>(c.unicode() & 0xFF));
    }
    return out;
}
