// The hidden part files of an export: their names, and which ones a later export removes.
#include "controller/PartFiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <climits>

namespace {

// A process id that no process has: above the kernel's highest.
QString deadPid()
{
    QFile f(QStringLiteral("/proc/sys/kernel/pid_max"));
    const qlonglong max = f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 4194304;
    return QString::number(max + 1);
}

bool touch(const QString& path, const QDateTime& modified = QDateTime::currentDateTime())
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write("x") != 1 || !f.flush())
        return false;
    return f.setFileTime(modified, QFileDevice::FileModificationTime);
}

}  // namespace

TEST(PartsPartFiles, APartFileIsHiddenBesideItsTargetAndCarriesTheMarkHostAndProcess)
{
    const QString part = partFileBeside(QStringLiteral("/out/IMG_1.jpg"));
    EXPECT_EQ(QFileInfo(part).path(), QStringLiteral("/out"));
    const QString name = QFileInfo(part).fileName();
    const QString pid = QString::number(QCoreApplication::applicationPid());
    EXPECT_TRUE(name.startsWith(".IMG_1.lumaris-part-" + partFileHostTag() + "-" + pid + "-")) << name.toStdString();
    EXPECT_TRUE(name.endsWith(".jpg")) << name.toStdString();
    EXPECT_EQ(partFileHostTag().size(), 8);
    EXPECT_NE(partFileBeside(QStringLiteral("/out/IMG_1.jpg")), part);
}

TEST(PartsPartFiles, APartFileOfALongNameLeavesRoomForTheEnginesTemporaryName)
{
    QTemporaryDir dir;
    // 84 three-byte characters: a 252-byte base, the longest legal ".jpg" name but one.
    const QString base(84, QChar(0x5199));
    const QString part = partFileBeside(dir.filePath(base + ".jpg"));
    const QByteArray name = QFileInfo(part).fileName().toUtf8();
    EXPECT_LE(name.size() + partFileEngineReserve, 255);
    EXPECT_TRUE(QFileInfo(part).fileName().endsWith(".jpg"));
    EXPECT_TRUE(QFileInfo(part).fileName().startsWith("." + QString(4, QChar(0x5199))));
    // It can be made, and the engine's name beside it too.
    EXPECT_TRUE(touch(part));
    const QString engine = dir.filePath("." + QFileInfo(part).fileName() + "." + QString::number(INT_MAX) + "-"
                                        + QString::number(INT_MAX) + ".part");
    EXPECT_TRUE(touch(engine)) << engine.toUtf8().size();
    EXPECT_EQ(removeStalePartFiles(dir.path()), 2);
}

TEST(PartsPartFiles, OnlyStalePartFilesOfThisProgramOnThisHostAreRemoved)
{
    const QString own = QString::number(QCoreApplication::applicationPid());
    const QString dead = deadPid();
    const QString host = partFileHostTag();
    const QString other = host == "00000000" ? "00000001" : "00000000";
    const QString mark = ".lumaris-part-" + host + "-";
    const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
    struct Case {
        QString name;
        QDateTime modified;
        bool removed;
    };
    const Case cases[] = {
        {".IMG_1" + mark + dead + "-9f3a.jpg", {}, true},                       // its program was killed
        {".IMG_1" + mark + own + "-9f3a.tiff", {}, true},                       // this program's, no export runs
        {".IMG_1" + mark + "1-9f3a.jpg", {}, false},                            // a running program's
        {"..IMG_1" + mark + dead + "-9f3a.jpg." + dead + "-0.part", {}, true},  // the engine's half-written one
        {"..IMG_1" + mark + "1-9f3a.jpg.1-0.part", {}, false},
        {".IMG_1.lumaris-part-" + other + "-" + dead + "-9f3a.jpg", old, false},  // another computer's
        {"..IMG_1.lumaris-part-" + other + "-" + dead + "-9f3a.jpg." + dead + "-0.part", old, false},
        {".IMG_1" + mark + dead + "-xyz.jpg", {}, false},                       // not our tag
        {"IMG_1" + mark + dead + "-9f3a.jpg", {}, false},                       // not hidden
        // Names of the shape an older sweep took: a user's or another program's files.
        {".notes.part-2.txt", old, false},
        {".IMG_1.part-0123abcdef.png", old, false},
        {".IMG_1.part-" + dead + "-9f3a.jpg", old, false},
        {"..IMG_1.part-" + dead + "-9f3a.jpg." + dead + "-0.part", old, false},
        {".IMG_1.jpg", old, false},
        {"IMG_1.jpg", old, false},
    };
    QTemporaryDir dir;
    for (const Case& c : cases)
        ASSERT_TRUE(touch(dir.filePath(c.name), c.modified.isValid() ? c.modified : QDateTime::currentDateTime()))
            << c.name.toStdString();
    // A folder of that name is never ours.
    const QString folder = ".IMG_3" + mark + dead + "-9f3a.jpg";
    ASSERT_TRUE(QDir(dir.path()).mkdir(folder));

    int expected = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(isStalePartFile(dir.path(), c.name), c.removed) << c.name.toStdString();
        expected += c.removed;
    }
    EXPECT_EQ(removeStalePartFiles(dir.path()), expected);
    for (const Case& c : cases)
        EXPECT_EQ(QFileInfo::exists(dir.filePath(c.name)), !c.removed) << c.name.toStdString();
    EXPECT_TRUE(QFileInfo(dir.filePath(folder)).isDir());
    EXPECT_EQ(removeStalePartFiles(dir.filePath("missing")), 0);
}
