#pragma once
// One Internet message (RFC 5322 header, MIME body) as the text sent after DATA.
#include <QList>
#include <QObject>
#include <QString>

#include "services/mail/EmailAddress.h"
#include "services/mail/MimePart.h"

class MimeMessage : public QObject
{
public:
    enum RecipientType { To = 0, Cc = 1, Bcc = 2 };

    /** With `autoMultiPart` the message makes and owns a "multipart/related" content. */
    explicit MimeMessage(bool autoMultiPart = true);
    ~MimeMessage() override;

    void setSender(EmailAddress* sender) { sender_ = sender; }
    EmailAddress* sender() const { return sender_; }
    void addRecipient(EmailAddress* rcpt, RecipientType type = To);
    void addTo(EmailAddress* rcpt) { toList_.append(rcpt); }
    void addCc(EmailAddress* rcpt) { ccList_.append(rcpt); }
    void addBcc(EmailAddress* rcpt) { bccList_.append(rcpt); }
    const QList<EmailAddress*>& recipients(RecipientType type = To) const;

    void setSubject(const QString& subject) { subject_ = subject; }
    QString subject() const { return subject_; }

    /** Adds a part when the content is a multipart; otherwise does nothing. */
    void addPart(MimePart* part);
    QList<MimePart*> parts() const;
    MimePart* content() const { return content_; }
    void setContent(MimePart* content);

    void setHeaderEncoding(MimePart::TransferEncoding encoding) { headerEncoding_ = encoding; }

    /** The whole message; the same text on every call. */
    virtual QString render();

private:
    QString encodedWord(const QString& text) const;
    QString addressItem(const EmailAddress* address) const;

    EmailAddress* sender_ = nullptr;
    QList<EmailAddress*> toList_, ccList_, bccList_;
    QString subject_;
    MimePart* content_ = nullptr;
    bool autoMultiPart_ = false;
    MimePart::TransferEncoding headerEncoding_ = MimePart::Enc8Bit;
};
