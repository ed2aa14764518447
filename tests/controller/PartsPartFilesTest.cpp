// The hidden part files of an export: their names, and which ones a later export removes.
#include "controller/PartFiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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

TEST(PartsPartFiles, APartFileIsHiddenBesideItsTargetAndNamesThisProcess)
{
    const QString part = partFileBeside(QStringLiteral("/out/IMG_1.jpg"));
    EXPECT_EQ(QFileInfo(part).path(), QStringLiteral("/out"));
    const QString name = QFileInfo(part).fileName();
    const QString pid = QString::number(QCoreApplication::applicationPid());
    EXPECT_TRUE(name.startsWith(".IMG_1.part-" + pid + "-")) << name.toStdString();
    EXPECT_TRUE(name.endsWith(".jpg")) << name.toStdString();
    EXPECT_NE(partFileBeside(QStringLiteral("/out/IMG_1.jpg")), part);
}

TEST(PartsPartFiles, OnlyStalePartFilesOfThisProgramAreRemoved)
{
    const QString own = QString::number(QCoreApplication::applicationPid());
    const QString dead = deadPid();
    const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
    struct Case {
        QString name;
        QDateTime modified;
        bool removed;
    };
    const Case cases[] = {
        {".IMG_1.part-" + dead + "-9f3a.jpg", {}, true},                      // its program was killed
        {".IMG_1.part-" + own + "-9f3a.tiff", {}, true},                      // this program's, no export runs
        {".IMG_1.part-1-9f3a.jpg", {}, false},                                // a running program's
        {"..IMG_1.part-" + dead + "-9f3a.jpg." + dead + "-0.part", {}, true}, // the engine's half-written one
        {"..IMG_1.part-1-9f3a.jpg.1-0.part", {}, false},
        {".IMG_1.part-0123abcdef.png", old, true},                            // an older version's, long quiet
        {".IMG_1.part-0123abcdef.png.x", old, false},
        {".IMG_2.part-0123abcdef.png", {}, false},                            // an older version's, fresh
        {".IMG_1.part-" + dead + "-xyz.jpg", {}, false},                      // not our tag
        {"IMG_1.part-" + dead + "-9f3a.jpg", {}, false},                      // not hidden
        {".IMG_1.jpg", old, false},
        {"IMG_1.jpg", old, false},
    };
    QTemporaryDir dir;
    for (const Case& c : cases)
        ASSERT_TRUE(touch(dir.filePath(c.name), c.modified.isValid() ? c.modified : QDateTime::currentDateTime()))
            << c.name.toStdString();
    // A folder of that name is never ours.
    ASSERT_TRUE(QDir(dir.path()).mkdir(".IMG_3.part-" + dead + "-9f3a.jpg"));

    int expected = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(isStalePartFile(dir.path(), c.name), c.removed) << c.name.toStdString();
        expected += c.removed;
    }
    EXPECT_EQ(removeStalePartFiles(dir.path()), expected);
    for (const Case& c : cases)
        EXPECT_EQ(QFileInfo::exists(dir.filePath(c.name)), !c.removed) << c.name.toStdString();
    EXPECT_TRUE(QFileInfo(dir.filePath(".IMG_3.part-" + dead + "-9f3a.jpg")).isDir());
    EXPECT_EQ(removeStalePartFiles(dir.filePath("missing")), 0);
}
