// The text log's record format, line ends, size rule and concurrent writers.
#include "common/TextLog.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Month, day, hour, minute, second and milliseconds carry no leading zero.
const char kNoZero[] = "(?:0|[1-9]\\d*)";

QString timePattern(bool millis)
{
    const QString n = QString::fromLatin1(kNoZero);
    QString p = n + "-" + n + "-\\d{4}  " + n + ":" + n + ":" + n;
    if (millis)
        p += ":\\d{1,3}";  // Qt writes the milliseconds zero-padded
    return p;
}

class TextLogTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath("run.log"); }
};

TEST_F(TextLogTest, RecordsCarryTagMessageAndTimeInBothForms)
{
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    {
        CTextLog log(path());
        log.write(0, "Open handle", true);
        log.write(0, QStringLiteral("Open handle"), true);
        log.write(2, QStringLiteral("Close after open handle"), false);
    }
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    const QStringList lines = QString::fromUtf8(readAll(path())).split("\r\n");
    ASSERT_EQ(lines.size(), 4);   // three records and the empty rest after the last CR LF
    EXPECT_EQ(lines[3], QString());

    const QRegularExpression withMs("^\\[Info\\]Open handle <date time=(" + timePattern(true) + ")>$");
    const QRegularExpression noMs("^\\[Info\\]Open handle <date time=(" + timePattern(false) + ")>$");
    const auto m1 = withMs.match(lines[0]);
    const auto m2 = noMs.match(lines[1]);
    ASSERT_TRUE(m1.hasMatch()) << lines[0].toStdString();
    ASSERT_TRUE(m2.hasMatch()) << lines[1].toStdString();
    EXPECT_EQ(lines[2], "[Error]Close after open handle");

    const QDateTime t1 = QDateTime::fromString(m1.captured(1), "M-d-yyyy  h:m:s:z");
    const QDateTime t2 = QDateTime::fromString(m2.captured(1), "M-d-yyyy  h:m:s");
    ASSERT_TRUE(t1.isValid());
    ASSERT_TRUE(t2.isValid());
    EXPECT_LE(before, t1);
    EXPECT_LE(t1, after);
    EXPECT_LE(before, t2);
    EXPECT_LE(t2, after);
}

TEST_F(TextLogTest, LevelTagsAndEmptyMessage)
{
    {
        CTextLog log(path());
        for (int level = 0; level < 4; ++level)
            log.write(level, QStringLiteral("x"), false);
        log.write(7, QStringLiteral("clamped"), false);
        log.write(-1, QStringLiteral("clamped"), false);
        log.write(1, QString(), true);
    }
    const QStringList lines = QString::fromUtf8(readAll(path())).split("\r\n");
    ASSERT_GE(lines.size(), 7);
    EXPECT_EQ(lines[0], "[Info]x");
    EXPECT_EQ(lines[1], "[Waring]x");
    EXPECT_EQ(lines[2], "[Error]x");
    EXPECT_EQ(lines[3], "[Failed]x");
    EXPECT_EQ(lines[4], "[Failed]clamped");
    EXPECT_EQ(lines[5], "[Info]clamped");
    EXPECT_TRUE(QRegularExpression("^\\[Waring\\] <date time=" + timePattern(false) + ">$").match(lines[6]).hasMatch())
        << lines[6].toStdString();
}

TEST_F(TextLogTest, LineFeedsBecomeCrLfAndCarriageReturnsStay)
{
    {
        CTextLog log(path());
        log.write(0, QStringLiteral("first\nsecond"), false);
        log.write(0, QStringLiteral("\r\nStartup begin!!! QS:Win Edition:1.0.0.0"), false);
    }
    EXPECT_EQ(readAll(path()), QByteArray("[Info]first\r\nsecond\r\n"
                                          "[Info]\r\r\nStartup begin!!! QS:Win Edition:1.0.0.0\r\n"));
}

TEST_F(TextLogTest, OneMebibyteStaysOneByteMoreIsDeleted)
{
    for (const qint64 size : {CTextLog::kMaxOpenSize, CTextLog::kMaxOpenSize + 1}) {
        {
            QFile f(path());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray(static_cast<int>(size), 'a'));
        }
        {
            CTextLog log(path());
            log.write(0, QStringLiteral("new"), false);
        }
        const QByteArray content = readAll(path());
        if (size == CTextLog::kMaxOpenSize) {
            EXPECT_EQ(content.size(), size + 11) << "kept and appended to";
            EXPECT_TRUE(content.endsWith("[Info]new\r\n"));
        } else {
            EXPECT_EQ(content, QByteArray("[Info]new\r\n")) << "deleted at opening";
        }
    }
}

TEST_F(TextLogTest, MissingFolderLosesRecordsSilently)
{
    const QString missing = dir.filePath("no/such/folder/run.log");
    {
        CTextLog log(missing);
        log.write(2, "lost", true);
        log.write(2, QStringLiteral("lost"), true);
    }
    EXPECT_FALSE(QFile::exists(missing));
}

TEST_F(TextLogTest, MapsLinesRawAndEmptyLines)
{
    {
        CTextLog log(path());
        log.OutputMaps({"a", "b", "c"}, {"1", "2"}, true);
        log.OutputMaps({"k"}, {"v"}, false);
        log.writeLines({"x", "y"}, true);
        log.writeRaw("raw");
        log.newLine();
    }
    EXPECT_EQ(readAll(path()),
              QByteArray("[*Warning]OutputMaps() vecName.resiz() != vecValue.resize(), size will equal smaller.\r\n"
                         "(0) a = 1\r\n(1) b = 2\r\n"
                         "k = v\r\n"
                         "(0) x\r\n(1) y\r\n"
                         "raw\r\n"
                         "\r\n"));
}

TEST_F(TextLogTest, ConcurrentWritersNeverInterleaveRecords)
{
    constexpr int kThreads = 8;
    constexpr int kRecords = 400;
    {
        CTextLog log(path());
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&log, t] {
                for (int i = 0; i < kRecords; ++i) {
                    if (i % 2)
                        log.write(0, QStringLiteral("thread %1 record %2").arg(t).arg(i), true);
                    else
                        log.write(2, QStringLiteral("thread %1 record %2").arg(t).arg(i).toUtf8().constData(), true);
                }
            });
        for (auto& th : threads)
            th.join();
    }
    QStringList lines = QString::fromUtf8(readAll(path())).split("\r\n");
    ASSERT_EQ(lines.takeLast(), QString());
    ASSERT_EQ(lines.size(), kThreads * kRecords);
    const QRegularExpression record("^\\[(Info|Error)\\]thread \\d record \\d+ <date time=[0-9: -]+>$");
    int bad = 0;
    for (const QString& line : lines)
        if (!record.match(line).hasMatch()) {
            ++bad;
            ADD_FAILURE() << "malformed record: " << line.toStdString();
        }
    EXPECT_EQ(bad, 0);
}

}  // namespace
