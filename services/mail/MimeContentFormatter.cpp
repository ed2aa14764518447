/*
 * Copies text character by character, breaking lines by a running count.
 */
#include "services/mail/MimeContentFormatter.h"

MimeContentFormatter::MimeContentFormatter(int maxLength) : maxLength_(maxLength) {}

QString MimeContentFormatter::wrapLines(const QString& text, bool quotedPrintable) const
{
    QString out;
    out.reserve(text.size() + text.size() / qMax(1, maxLength_) * 3 + 3);
    int chars = 0;
    for (const QChar c : text) {
        ++chars;
        if (!quotedPrintable) {
            if (chars > maxLength_) {
                out.append(QLatin1String("\r\n"));
                chars = 1;
            }
        } else if (c == QLatin1Char('\n')) {
            out.append(c);
            chars = 0;
            // An existing line break restarts the count.
            continue;
        } else if (chars > maxLength_ - 1 || (c == QLatin1Char('=') && chars > maxLength_ - 3)) {
            out.append(QLatin1String("=\r\n"));
            chars = 1;
        }
        out.append(c);
    }
    return out;
}
