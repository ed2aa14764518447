#pragma once
// A file as a Base64 body part. Made from a QFile (owned, read when the part is
// built) or from bytes and a name.
#include <QFile>

#include "services/mail/MimePart.h"

class MimeFile : public MimePart
{
public:
    explicit MimeFile(QFile* file);
    MimeFile(const QByteArray& stream, const QString& fileName);
    ~MimeFile() override;

    void buildContent() override;

protected:
    QFile* file_ = nullptr;
};

class MimeAttachment : public MimeFile
{
public:
    explicit MimeAttachment(QFile* file);
    MimeAttachment(const QByteArray& stream, const QString& fileName);

    void buildContent() override;
};
