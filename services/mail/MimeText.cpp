#include "services/mail/MimeText.h"

MimeText::MimeText(const QString& text) : text_(text)
{
    contentType_ = QStringLiteral("text/plain");
    charset_ = QStringLiteral("utf-8");
    encoding_ = Enc8Bit;
}

void MimeText::buildContent()
{
    // Text travels in its canonical form: every line ends in CR LF. A bare LF is no line
    // end to SMTP, so the relay would neither un-stuff a leading dot after it nor keep
    // the line structure.
    QString canonical = text_;
    canonical.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    canonical.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    canonical.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    content_ = canonical.toUtf8();
    MimePart::buildContent();
}
