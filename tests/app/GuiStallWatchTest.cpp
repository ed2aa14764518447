// The GUI thread's watch: a stretch in which the thread did not answer is written to the run
// log with its length and the thread's own CPU time; short ones are not.
#include "app/GuiStallWatch.h"
#include "common/TextLog.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

namespace {

TEST(GuiStallWatch, LimitComesFromTheSwitchWhenItIsAWholeNumberInRange)
{
    struct Case {
        const char* text;
        int limit;
    };
    for (const Case& k : {Case{"", 50}, Case{"20", 20}, Case{" 7 ", 7}, Case{"0", 50}, Case{"-5", 50}, Case{"60000", 60000},
                          Case{"60001", 50}, Case{"fast", 50}, Case{"1e3", 50}})
        EXPECT_EQ(GuiStallWatch::limitFrom(QByteArray(k.text)), k.limit) << k.text;
}

TEST(GuiStallWatch, WritesAHoldOfTheGuiThreadToTheRunLog)
{
    QTemporaryDir dir;
    CTextLog* const saved = g_runLog;
    auto* log = new CTextLog(dir.filePath("run.log"));
    g_runLog = log;
    qputenv("LUMARIS_STALL_LOG_MS", "100");
    {
        const GuiStallWatch watch;
        QTest::qWait(300);            // the thread answers: nothing to write
        QThread::msleep(400);         // held, sleeping: far past the limit, little CPU
        QTest::qWait(300);
    }
    qunsetenv("LUMARIS_STALL_LOG_MS");
    g_runLog = saved;
    delete log;

    QFile f(dir.filePath("run.log"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    static const QRegularExpression held(QStringLiteral("GUI thread held for (\\d+) ms \\((\\d+) ms of its CPU\\)"));
    int sleeps = 0;
    for (QRegularExpressionMatchIterator it = held.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const int ms = m.captured(1).toInt();
        EXPECT_GE(ms, 100) << "a hold below the limit was written";
        // (A loaded machine may add a hold of its own; the sleep is the one of 300 ms or more.)
        if (ms >= 300) {
            ++sleeps;
            EXPECT_LT(m.captured(2).toInt(), ms / 2) << "a sleep takes no CPU";
        }
    }
    EXPECT_GE(sleeps, 1) << text.toStdString();
}

}  // namespace
