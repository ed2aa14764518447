// Mail text as the relay receives it: parts, encodings, wrapping and header safety.
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "services/mail/MimeContentFormatter.h"
#include "services/mail/MimeFile.h"
#include "services/mail/MimeMessage.h"
#include "services/mail/MimeMultiPart.h"
#include "services/mail/MimeText.h"
#include "services/mail/QuotedPrintable.h"

TEST(Mime, TextPartRendersHeaderBlankLineAndText)
{
    MimeText text(QStringLiteral("Hello"));
    EXPECT_EQ(text.render().toStdString(),
              "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\nHello\r\n");
}

TEST(Mime, Base64LinesAre76Characters)
{
    const QString wrapped = MimeContentFormatter(76).wrapLines(QString(200, QLatin1Char('A')), false);
    const QStringList lines = wrapped.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].size(), 76);
    EXPECT_EQ(lines[1].size(), 76);
    EXPECT_EQ(lines[2].size(), 48);
}

TEST(Mime, QuotedPrintableEscapes)
{
    struct Case { QByteArray in; const char* out; };
    const Case cases[] = {
        {"a=b", "a=3Db"}, {"x\ny", "x=0Ay"}, {"\xE9", "=E9"}, {"Az 09 ~", "Az 09 ~"}, {"\x7F\x1F", "=7F=1F"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QuotedPrintable::encodeQuotedPrintable(c.in).toStdString(), c.out);
        EXPECT_EQ(QuotedPrintable::decodeQuotedPrintable(QString::fromLatin1(c.out)), c.in);
    }
}

TEST(Mime, QuotedPrintableSoftBreaksNeverSplitAnEscape)
{
    QByteArray data;
    for (int i = 0; i < 500; ++i)
        data.append(i % 3 ? 'x' : '\xE9');
    const QString wrapped =
        MimeContentFormatter(76).wrapLines(QuotedPrintable::encodeQuotedPrintable(data), true);
    for (const QString& line : wrapped.split(QStringLiteral("\r\n"))) {
        EXPECT_LE(line.size(), 76);
        const int eq = line.lastIndexOf(QLatin1Char('='));
        if (eq >= 0 && eq != line.size() - 1) {
            EXPECT_LE(eq, line.size() - 3) << line.toStdString();
        }
    }
    EXPECT_EQ(QuotedPrintable::decodeQuotedPrintable(wrapped), data);
}

TEST(Mime, MessageHeaderLines)
{
    EmailAddress from(QStringLiteral("bugs@example.org"));
    EmailAddress anna(QStringLiteral("a@example.org"), QStringLiteral("Anna"));
    EmailAddress bob(QStringLiteral("b@example.org"), QStringLiteral("Bob"));
    MimeMessage m(true);
    m.setSender(&from);
    m.addTo(&anna);
    m.addRecipient(&bob, MimeMessage::To);
    m.setSubject(QStringLiteral("Plain subject"));
    const QString text = m.render();
    EXPECT_TRUE(text.startsWith(QStringLiteral("From: <bugs@example.org>\r\n"
                                               "To: Anna <a@example.org>, Bob <b@example.org>\r\n"
                                               "Subject: Plain subject\r\nMIME-Version: 1.0\r\n"
                                               "Content-Type: multipart/related; boundary=")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Cc:")));
    EXPECT_EQ(m.render(), text);
}

TEST(Mime, HeaderTextsCannotInjectLinesAndNonAsciiIsEncoded)
{
    EmailAddress from(QStringLiteral("bugs@example.org\r\nBcc: evil@example.org"), QStringLiteral("bug"));
    EmailAddress to(QStringLiteral("s@example.org"), QStringLiteral("Jörg\nX-Evil: 1"));
    MimeMessage m(true);
    m.setSender(&from);
    m.addTo(&to);
    m.setSubject(QStringLiteral("Zoë - z@example.org\r\nBcc: evil@example.org"));
    const QStringList lines = m.render().split(QStringLiteral("\r\n"));
    for (const QString& line : lines) {
        EXPECT_FALSE(line.startsWith(QStringLiteral("Bcc:"))) << line.toStdString();
        EXPECT_FALSE(line.startsWith(QStringLiteral("X-Evil"))) << line.toStdString();
    }
    const QString subject = lines.filter(QRegExp(QStringLiteral("^Subject: "))).value(0);
    const QString expected = QStringLiteral("Subject: =?utf-8?B?") +
                             QString::fromLatin1(QStringLiteral("Zoë - z@example.org  Bcc: evil@example.org").toUtf8().toBase64()) +
                             QStringLiteral("?=");
    EXPECT_EQ(subject, expected);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("To: =?utf-8?B?"))) << lines[1].toStdString();
}

TEST(Mime, OverlongEightBitLinesTravelAsQuotedPrintable)
{
    const QString longLine = QString(2000, QChar(0x00E4));
    MimeText text(longLine);
    const QString rendered = text.render();
    EXPECT_TRUE(rendered.contains(QStringLiteral("Content-Transfer-Encoding: quoted-printable\r\n")));
    for (const QString& line : rendered.split(QStringLiteral("\r\n")))
        EXPECT_LE(line.size(), 76);
    const int body = rendered.indexOf(QStringLiteral("\r\n\r\n")) + 4;
    EXPECT_EQ(QString::fromUtf8(QuotedPrintable::decodeQuotedPrintable(rendered.mid(body).chopped(2))), longLine);
}

TEST(Mime, ManyMultipartsHaveDistinctBoundaries)
{
    QSet<QString> seen;
    for (int i = 0; i < 1000; ++i) {
        MimeMultiPart part;
        EXPECT_EQ(part.boundary().size(), 32);
        seen.insert(part.boundary());
    }
    EXPECT_EQ(seen.size(), 1000);
}

TEST(Mime, AttachmentIsReadOnceAndDispositionWrittenOnce)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("logs V1.0.dmp"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(100, '\x01'));
    f.close();

    MimeMessage m(true);
    EmailAddress from(QStringLiteral("a@example.org"));
    m.setSender(&from);
    MimeText text(QStringLiteral("body"));
    MimeAttachment att(new QFile(path));
    m.addPart(&text);
    m.addPart(&att);
    const QString first = m.render();
    QFile::remove(path);
    EXPECT_EQ(m.render(), first);
    EXPECT_EQ(first.count(QStringLiteral("Content-disposition: attachment\r\n")), 1);
    EXPECT_TRUE(first.contains(QStringLiteral("Content-Type: application/octet-stream; name=\"logs V1.0.dmp\"\r\n"
                                              "Content-Transfer-Encoding: base64\r\n")));
    EXPECT_TRUE(first.contains(QString::fromLatin1(QByteArray(100, '\x01').toBase64().left(76))));
    EXPECT_TRUE(first.endsWith(QStringLiteral("--\r\n\r\n")));
}
