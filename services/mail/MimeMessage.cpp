/*
 * Turns addresses, a subject and a body part into the text of a mail. Header texts pass through
 * mime::headerSafe, and encodedWord makes names and subject plain ASCII. Addresses and added parts
 * stay the caller's; only the multipart made by the constructor is owned. Bcc recipients are kept
 * but never written into the header.
 */
#include "services/mail/MimeMessage.h"

#include "services/mail/MimeMultiPart.h"
#include "services/mail/QuotedPrintable.h"

#include <typeinfo>

MimeMessage::MimeMessage(bool autoMultiPart) : autoMultiPart_(autoMultiPart)
{
    if (autoMultiPart)
        content_ = new MimeMultiPart(MimeMultiPart::Related);
}

MimeMessage::~MimeMessage()
{
    // The flag doubles as the ownership mark: a content given through setContent is not deleted
    // here.
    if (autoMultiPart_)
        delete content_;
}

void MimeMessage::addRecipient(EmailAddress* rcpt, RecipientType type)
{
    switch (type) {
    case To: toList_.append(rcpt); break;
    case Cc: ccList_.append(rcpt); break;
    case Bcc: bccList_.append(rcpt); break;
    }
}

const QList<EmailAddress*>& MimeMessage::recipients(RecipientType type) const
{
    if (type == Cc) return ccList_;
    if (type == Bcc) return bccList_;
    return toList_;
}

void MimeMessage::addPart(MimePart* part)
{
    // An exact type match: a class derived from MimeMultiPart is ignored here, though parts()
    // accepts it.
    if (content_ && typeid(*content_) == typeid(MimeMultiPart))
        static_cast<MimeMultiPart*>(content_)->addPart(part);
}

QList<MimePart*> MimeMessage::parts() const
{
    if (auto* multi = dynamic_cast<MimeMultiPart*>(content_))
        return multi->parts();
    QList<MimePart*> list;
    if (content_)
        list.append(content_);
    return list;
}

void MimeMessage::setContent(MimePart* content)
{
    if (autoMultiPart_) {
        // The multipart made by the constructor goes, and clearing the flag leaves the new content
        // with the caller.
        delete content_;
        autoMultiPart_ = false;
    }
    content_ = content;
}

// A header text by the header encoding; a text that is not plain ASCII is always sent
// as a Base64 encoded word (RFC 2047), since raw 8-bit headers are not allowed.
QString MimeMessage::encodedWord(const QString& raw) const
{
    const QString text = mime::headerSafe(raw);
    MimePart::TransferEncoding encoding = headerEncoding_;
    // With the default 8-bit setting, plain ASCII is returned as it is, while "Ä" becomes
    // =?utf-8?B?w4Q=?=.
    if (encoding != MimePart::EncBase64 && encoding != MimePart::EncQuotedPrintable && !mime::isPlainAscii(text))
        encoding = MimePart::EncBase64;
    if (encoding == MimePart::EncBase64)
        return QLatin1String("=?utf-8?B?") + QString::fromLatin1(text.toUtf8().toBase64()) + QLatin1String("?=");
    if (encoding == MimePart::EncQuotedPrintable) {
        QString q = QuotedPrintable::encodeQuotedPrintable(text.toUtf8());
        // An encoded word may not contain blanks. Both replacements follow the encoding, so the
        // "=" of "=3A" is not escaped again: "a: b" ends as "a=3A_b".
        q.replace(QLatin1Char(' '), QLatin1Char('_'));
        q.replace(QLatin1Char(':'), QLatin1String("=3A"));
        return QLatin1String("=?utf-8?Q?") + q + QLatin1String("?=");
    }
    return text;
}

QString MimeMessage::addressItem(const EmailAddress* address) const
{
    QString item;
    if (!address->name().isEmpty())
        item += QLatin1Char(' ') + encodedWord(address->name());
    item += QLatin1String(" <") + mime::headerSafe(address->address()) + QLatin1Char('>');
    return item;
}

QString MimeMessage::render()
{
    QString text = QLatin1String("From:");
    if (sender_)
        text += addressItem(sender_);
    text += QLatin1String("\r\n");

    text += QLatin1String("To:");
    for (int i = 0; i < toList_.size(); ++i) {
        if (i > 0) text += QLatin1Char(',');
        text += addressItem(toList_.at(i));
    }
    text += QLatin1String("\r\n");

    if (!ccList_.isEmpty()) {
        text += QLatin1String("Cc:");
        for (int i = 0; i < ccList_.size(); ++i) {
            if (i > 0) text += QLatin1Char(',');
            text += addressItem(ccList_.at(i));
        }
        text += QLatin1String("\r\n");
    }

    text += QLatin1String("Subject: ") + encodedWord(subject_) + QLatin1String("\r\n");
    text += QLatin1String("MIME-Version: 1.0\r\n");
    // Appended without a blank line, because the content's own header lines continue this header
    // block.
    if (content_)
        text += content_->render();
    return text;
}
