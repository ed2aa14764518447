/*
 * Turns one body part into its wire text: content headers, extra header lines, a blank line, then
 * the content in its transfer encoding. render() runs buildContent() once and keeps the result, so
 * fields must be set before the first render; a later change shows only when buildContent() runs
 * again.
 */
#include "services/mail/MimePart.h"

#include "services/mail/QuotedPrintable.h"

namespace mime {

QString headerSafe(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('\r'), QLatin1Char(' '));
    out.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return out;
}

bool isPlainAscii(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() < 32 || c.unicode() > 126)
            return false;
    return true;
}

}  // namespace mime

namespace {

// SMTP limits a line to 998 octets (RFC 5321, 4.5.3.1.6).
bool hasOverlongLine(const QByteArray& bytes)
{
    // Counts the bytes since the last CR or LF, so the line end itself stays out: 998 bytes pass,
    // the 999th returns true.
    int run = 0;
    for (const char c : bytes) {
        if (c == '\n' || c == '\r') {
            run = 0;
        } else if (++run > 998) {
            return true;
        }
    }
    return false;
}

}  // namespace

MimePart::MimePart() = default;

void MimePart::addHeaderLine(const QString& line)
{
    header_ += mime::headerSafe(line) + QLatin1String("\r\n");
}

QString MimePart::render()
{
    if (!prepared_)
        buildContent();
    return renderedText_;
}

void MimePart::buildContent()
{
    // An 8-bit body with a line longer than SMTP allows would be cut or refused by
    // relays; quoted-printable carries the same bytes in short lines.
    TransferEncoding encoding = encoding_;
    // Only this build switches; encoding_ stays as set. A part with a boundary is left alone,
    // because MIME allows a multipart body neither quoted-printable nor base64.
    if (encoding == Enc8Bit && boundary_.isEmpty() && hasOverlongLine(content_))
        encoding = EncQuotedPrintable;

    QString text = QLatin1String("Content-Type: ") + contentType_;
    // A double quote inside the name would close the quoted value early, so it is dropped.
    if (!contentName_.isEmpty())
        text += QLatin1String("; name=\"") + mime::headerSafe(contentName_).remove(QLatin1Char('"')) +
                QLatin1Char('"');
    if (!charset_.isEmpty())
        text += QLatin1String("; charset=") + charset_;
    if (!boundary_.isEmpty())
        text += QLatin1String("; boundary=") + boundary_;
    text += QLatin1String("\r\n");

    // The enum values index this table, so both must keep the same order; the range test below
    // guards the index.
    static const char* const tokens[] = {"7bit\r\n", "8bit\r\n", "base64\r\n", "quoted-printable\r\n"};
    if (encoding >= Enc7Bit && encoding <= EncQuotedPrintable)
        text += QLatin1String("Content-Transfer-Encoding: ") + QLatin1String(tokens[encoding]);
    if (!contentId_.isEmpty())
        text += QLatin1String("Content-ID: <") + mime::headerSafe(contentId_) + QLatin1String(">\r\n");
    // The CR LF added here makes the blank line that ends the headers; the lines in header_ must
    // bring their own, as addHeaderLine() sees to.
    text += header_ + QLatin1String("\r\n");

    switch (encoding) {
    case Enc7Bit: {
        const QString decoded = QString::fromUtf8(content_);
        text += QString::fromLatin1(decoded.toLatin1());
        break;
    }
    case Enc8Bit:
        text += QString::fromUtf8(content_);
        break;
    case EncBase64:
        text += formatter_.wrapLines(QString::fromLatin1(content_.toBase64()), false);
        break;
    case EncQuotedPrintable:
        text += formatter_.wrapLines(QuotedPrintable::encodeQuotedPrintable(content_), true);
        break;
    }
    text += QLatin1String("\r\n");
    renderedText_ = text;
    prepared_ = true;
}
