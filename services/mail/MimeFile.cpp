/*
 * Supplies the bytes of a file or buffer as part content, then lets MimePart build the part. A
 * QFile is read only at build time, so it must still exist then.
 */
#include "services/mail/MimeFile.h"

#include <QFileInfo>

MimeFile::MimeFile(QFile* file) : file_(file)
{
    contentName_ = file ? QFileInfo(*file).fileName() : QString();
    contentType_ = QStringLiteral("application/octet-stream");
    encoding_ = EncBase64;
}

MimeFile::MimeFile(const QByteArray& stream, const QString& fileName)
{
    content_ = stream;
    contentName_ = fileName;
    contentType_ = QStringLiteral("application/octet-stream");
    encoding_ = EncBase64;
}

MimeFile::~MimeFile()
{
    // The part owns the QFile; callers must not delete it.
    delete file_;
}

void MimeFile::buildContent()
{
    // Without a QFile, the bytes given to the constructor are used.
    if (file_) {
        // An unreadable file gives an empty part, not an error.
        if (file_->open(QIODevice::ReadOnly)) {
            content_ = file_->readAll();
            file_->close();
        } else {
            content_.clear();
        }
    }
    MimePart::buildContent();
}

MimeAttachment::MimeAttachment(QFile* file) : MimeFile(file) {}

MimeAttachment::MimeAttachment(const QByteArray& stream, const QString& fileName) : MimeFile(stream, fileName) {}

void MimeAttachment::buildContent()
{
    header_ += QLatin1String("Content-disposition: attachment\r\n");
    MimeFile::buildContent();
}
