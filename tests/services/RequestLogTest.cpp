// The request library's log: its own old files go, other files stay, long texts are cut.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>
#include <utime.h>

#include "services/update/RequestLog.h"

namespace {
// Writes a small file and sets its times back by the given days. A failed ASSERT here leaves only
// this helper; the calling test runs on.
void makeOld(const QString& path, int days)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old\n");
    // Closed before utime, as a later flush of buffered text would set the modification time to
    // now again.
    f.close();
    struct utimbuf t;
    // For 30 days this is 2592000 seconds before now.
    t.actime = t.modtime = time(nullptr) - days * 24 * 3600;
    ASSERT_EQ(utime(QFile::encodeName(path).constData(), &t), 0);
}
}  // namespace

TEST(RequestLog, RemovesOnlyItsOwnOldFilesAndCutsLongTexts)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("log");
    QDir().mkpath(folder);
    makeOld(folder + "/2020_01_01_RegApi.log", 30);
    makeOld(folder + "/settings.xml", 30);
    // Differs from the first file in its log name, the next one chiefly in its age, one day
    // instead of 30; both must stay.
    makeOld(folder + "/2020_01_01_Other.log", 30);
    makeOld(folder + "/2020_01_02_RegApi.log", 1);

    ASSERT_TRUE(openRequestLog("RegApi", folder.toUtf8().constData(), 5, 2, 0));
    // Longer than the 12000 characters allowed for the whole file below, so the check holds only
    // if the text is cut.
    const std::string huge(20000, 'x');
    logInfo("RegImpl.cpp", "CRegImpl::CheckUpdateState", 42, "get updata-[%s] use[%dms]\n", huge.c_str(), 7);
    { LogScope scope("CRegNet::HttpGet"); }
    // Released before the file is read back, and so that the last logInfo meets a closed log.
    releaseRequestLog();

    EXPECT_FALSE(QFileInfo::exists(folder + "/2020_01_01_RegApi.log"));
    EXPECT_TRUE(QFileInfo::exists(folder + "/settings.xml"));
    EXPECT_TRUE(QFileInfo::exists(folder + "/2020_01_01_Other.log"));
    EXPECT_TRUE(QFileInfo::exists(folder + "/2020_01_02_RegApi.log"));

    QFile today(QString::fromStdString(datedLogFileName(folder.toUtf8().constData(), "RegApi")));
    ASSERT_TRUE(today.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(today.readAll());
    EXPECT_TRUE(text.contains(" INFO\t[RegImpl.cpp:")) << text.left(200).toStdString();
    EXPECT_TRUE(text.contains("][CRegImpl::CheckUpdateState@42] get updata-[xxx"));
    EXPECT_LT(text.size(), 12000);   // cut, not written past its buffer
    EXPECT_TRUE(text.contains(" TRACK\t[:") && text.contains("CRegNet::HttpGet in") && text.contains("CRegNet::HttpGet out"));

    // Closed again: calls only format.
    logInfo("f", "g", 1, "after %d", 1);
    EXPECT_EQ(lastRequestLogMessage(), "after 1");
}
