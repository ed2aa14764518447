#pragma once
// One MIME body part (RFC 2045): content type, transfer encoding, extra header lines
// and content. A part renders once; later calls return the kept text.
#include <QByteArray>
#include <QObject>
#include <QString>

#include "services/mail/MimeContentFormatter.h"

class MimePart : public QObject
{
public:
    enum TransferEncoding { Enc7Bit = 0, Enc8Bit = 1, EncBase64 = 2, EncQuotedPrintable = 3 };

    MimePart();
    ~MimePart() override = default;

    QString header() const { return header_; }
    void setHeader(const QString& header) { header_ = header; }
    /** Appends one header line; CR and LF inside `line` become blanks, so a caller's
     *  text can never start a header of its own. */
    void addHeaderLine(const QString& line);

    QByteArray content() const { return content_; }
    void setContent(const QByteArray& content) { content_ = content; }
    QString contentId() const { return contentId_; }
    void setContentId(const QString& id) { contentId_ = id; }
    QString contentName() const { return contentName_; }
    void setContentName(const QString& name) { contentName_ = name; }
    QString contentType() const { return contentType_; }
    void setContentType(const QString& type) { contentType_ = type; }
    QString charset() const { return charset_; }
    void setCharset(const QString& charset) { charset_ = charset; }
    TransferEncoding encoding() const { return encoding_; }
    void setEncoding(TransferEncoding encoding) { encoding_ = encoding; }
    MimeContentFormatter& contentFormatter() { return formatter_; }

    /** The part's text, built on the first call. */
    virtual QString render();
    /** Builds the part's text anew and marks it prepared. */
    virtual void buildContent();

protected:
    QString header_;
    QByteArray content_;
    QString contentId_;
    QString contentName_;
    QString contentType_;
    QString charset_;
    QString boundary_;
    TransferEncoding encoding_ = Enc7Bit;
    QString renderedText_;
    bool prepared_ = false;
    MimeContentFormatter formatter_{76};
};

namespace mime {
/** `text` with every CR and LF replaced by a blank: header values stay on their line. */
QString headerSafe(const QString& text);
/** True when every character is printable ASCII or a blank. */
bool isPlainAscii(const QString& text);
}  // namespace mime
