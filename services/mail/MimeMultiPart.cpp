/*
 * Joins the rendered parts into one body, each after a line with the boundary drawn at
 * construction, and hands the result to MimePart as content.
 */
#include "services/mail/MimeMultiPart.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace {

// Indexed by MultiPartType, so the order must match the enum.
const char* const kTypes[] = {"multipart/mixed",   "multipart/digest", "multipart/alternative",
                              "multipart/related", "multipart/report", "multipart/signed",
                              "multipart/encrypted"};

// 128 random bits, so two multiparts (or a multipart and its content) never share a
// boundary by chance; written as 32 lower-case hex digits.
QString newBoundary()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray seed(reinterpret_cast<const char*>(words), sizeof words);
    return QString::fromLatin1(QCryptographicHash::hash(seed, QCryptographicHash::Md5).toHex());
}

}  // namespace

MimeMultiPart::MimeMultiPart(MultiPartType type)
{
    setKind(type);
    // The parts carry their own encodings; MIME forbids Base64 or quoted-printable on a multipart
    // itself.
    encoding_ = Enc8Bit;
    boundary_ = newBoundary();
}

void MimeMultiPart::setKind(MultiPartType type)
{
    kind_ = type;
    // A value outside the table leaves the previous content type.
    if (type >= Mixed && type <= Encrypted)
        contentType_ = QLatin1String(kTypes[type]);
}

void MimeMultiPart::buildContent()
{
    QString body;
    for (MimePart* part : parts_) {
        body += QLatin1String("--") + boundary_ + QLatin1String("\r\n");
        // Must precede render(), which needs the built part.
        part->buildContent();
        body += part->render();
    }
    body += QLatin1String("--") + boundary_ + QLatin1String("--\r\n");
    content_ = body.toUtf8();
    MimePart::buildContent();
}
