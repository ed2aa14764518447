// Path, folder, disk-space, size-text and file-name helpers.
#include "common/FileUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

namespace {

void writeFile(const QString& path, const QByteArray& bytes = "x")
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(FileUtils, NativePathReplacesOnlySlashes)
{
    const QString sep = QDir::separator();
    EXPECT_EQ(toNativePath("C:/Photos/out/"), "C:" + sep + "Photos" + sep + "out" + sep);
    EXPECT_EQ(toNativePath(QString()), QString());
    const QString native = toNativePath("/a/b");
    EXPECT_EQ(toNativePath(native), native);
}

TEST(FileUtils, MakePathAndRemovePath)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("plain.txt");
    writeFile(file);
    EXPECT_TRUE(makePath(file)) << "something of that name exists";
    EXPECT_TRUE(QFileInfo(file).isFile());

    ASSERT_TRUE(QDir(dir.path()).mkdir("a"));
    EXPECT_TRUE(makePath(dir.filePath("a/b/c")));
    EXPECT_TRUE(QFileInfo(dir.filePath("a/b/c")).isDir());
    EXPECT_FALSE(makePath(QString()));

    EXPECT_FALSE(removePath(dir.filePath("missing"))) << "tried as a file";
    EXPECT_TRUE(removeFolder(dir.filePath("missing")));
    EXPECT_FALSE(removeFolder("a")) << "one-character path touches nothing";

    // A read-only file and a hidden subfolder go with the folder.
    const QString tree = dir.filePath("tree");
    ASSERT_TRUE(QDir().mkpath(tree + "/.hidden/deeper"));
    writeFile(tree + "/ro.txt");
    writeFile(tree + "/.hidden/deeper/f.txt");
    QFile::setPermissions(tree + "/ro.txt", QFileDevice::ReadOwner);
    EXPECT_TRUE(removePath(tree));
    EXPECT_FALSE(QFileInfo::exists(tree));

    EXPECT_TRUE(removePath(file));
    EXPECT_FALSE(QFileInfo::exists(file));
}

TEST(FileUtils, CopyEmptyAndMeasureFolders)
{
    QTemporaryDir dir;
    const QString src = dir.filePath("src");
    ASSERT_TRUE(QDir().mkpath(src + "/sub"));
    writeFile(src + "/a.txt", "12345");
    writeFile(src + "/sub/b.txt", "123");

    EXPECT_EQ(folderSize(src), 8 + QFileInfo(src + "/sub").size());
    quint64 walked = 0;
    EXPECT_TRUE(folderSizeByWalk(src, walked));
    EXPECT_EQ(walked, 8u);
    EXPECT_FALSE(folderSizeByWalk(dir.filePath("none"), walked));
    EXPECT_EQ(folderSize(dir.filePath("none")), 0);

    const QString dst = dir.filePath("dst");
    EXPECT_TRUE(copyFolder(src, dst, false));
    EXPECT_TRUE(QFileInfo::exists(dst + "/sub/b.txt"));
    writeFile(src + "/a.txt", "changed");
    EXPECT_TRUE(copyFolder(src, dst, false));
    QFile kept(dst + "/a.txt");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("12345")) << "no overwrite";
    kept.close();
    EXPECT_TRUE(copyFolder(src, dst, true));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("changed"));
    kept.close();

    EXPECT_FALSE(copyFile(src + "/a.txt", dst + "/a.txt")) << "an existing target is never overwritten";
    EXPECT_TRUE(copyFile(src + "/a.txt", dst + "/c.txt"));

    emptyFolder(dst, false);
    EXPECT_TRUE(QDir(dst).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    EXPECT_TRUE(QFileInfo(dst).isDir());
    emptyFolder(src, true);
    EXPECT_FALSE(QFileInfo::exists(src));

    EXPECT_TRUE(createEmptyFile(dir.filePath("new/deep/empty.bin")));
    EXPECT_EQ(QFileInfo(dir.filePath("new/deep/empty.bin")).size(), 0);
    EXPECT_TRUE(pathExists(dir.filePath("new/deep")));
}

// A link planted in (or as) a folder that is deleted must go as a link: what it points to
// stays, whichever road the delete takes.
TEST(FileUtils, DeletesNeverFollowLinksOutOfTheFolder)
{
    struct Case { const char* name; const char* linkAt; std::function<void(const QString& tree)> remove; };
    const Case cases[] = {
        {"link inside, removePath", "tree/sub/link", [](const QString& t) { EXPECT_TRUE(removePath(t)); }},
        {"link inside, emptyFolder", "tree/sub/link", [](const QString& t) { emptyFolder(t, true); }},
        {"folder itself a link, removePath", "tree", [](const QString& t) { EXPECT_TRUE(removePath(t)); }},
        {"folder itself a link, removeFolder", "tree", [](const QString& t) { EXPECT_TRUE(removeFolder(t)); }},
        {"folder itself a link, emptyFolder", "tree", [](const QString& t) { emptyFolder(t, false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString outside = dir.filePath("outside");
        ASSERT_TRUE(QDir().mkpath(outside + "/deeper"));
        writeFile(outside + "/keep.txt", "keep");
        writeFile(outside + "/deeper/keep.txt", "keep");
        const QString link = dir.filePath(c.linkAt);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(link).absolutePath()));
        ASSERT_TRUE(QFile::link(outside, link));
        if (QFileInfo(dir.filePath("tree")).isDir() && !QFileInfo(dir.filePath("tree")).isSymLink())
            writeFile(dir.filePath("tree/own.txt"));

        c.remove(dir.filePath("tree"));

        EXPECT_TRUE(QFileInfo::exists(outside + "/keep.txt"));
        EXPECT_TRUE(QFileInfo::exists(outside + "/deeper/keep.txt"));
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("tree/own.txt")));
    }
}

TEST(FileUtils, DiskSpaceIsMeasuredOnTheFolderItself)
{
    QTemporaryDir dir;
    EXPECT_EQ(freeDiskSpace(QString()), 0);
    EXPECT_EQ(totalDiskSpace(QString()), 0);
    const qint64 free = freeDiskSpace(dir.path());
    const qint64 total = totalDiskSpace(dir.path());
    EXPECT_GT(free, 0);
    EXPECT_GE(total, free);
    EXPECT_EQ(total, QStorageInfo(dir.path()).bytesTotal());
    // A folder that does not exist yet is measured where it would be made.
    EXPECT_EQ(totalDiskSpace(dir.filePath("not/yet/made")), total);
    EXPECT_GT(freeDiskSpace(dir.filePath("not/yet/made")), 0);
    EXPECT_FALSE(isFat32Volume(dir.path()) && QStorageInfo(dir.path()).fileSystemType() != "vfat");
}

TEST(FileUtils, IllegalFileNames)
{
    const struct { const char* name; bool illegal; } cases[] = {
        {"", false},          {"a&b", true},       {"con", true},        {"Lpt3", true},   {"CON.txt", false},
        {"COM10", false},     {" CON", false},     {"photo.jpg", false}, {"a:b", true},    {"a/b", true},
        {"a\\b", true},       {"q?", true},        {"\"x\"", true},      {"..", true},     {".", true},
        {"...", true},        {"a..b", false},     {"写真.jpg", false},   {"nul", true},    {"PRN", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isIllegalFileName(QString::fromUtf8(c.name)), c.illegal) << c.name;
}

TEST(FileUtils, LegalFileNamesStayInTheirFolder)
{
    const struct { const char* in; const char* out; } cases[] = {
        {"a:b?c", "abc"}, {"   ", ""},        {"nul", ""},        {"C*O*N", ""},        {"a&b", "a&b"},
        {"..", ""},       {"../x", "..x"},    {"a/../b", "a..b"}, {"  name  ", "name"}, {"\\..\\", ""},
        {" . ", ""},      {"写真", "写真"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(makeLegalFileName(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;

    const QDir base("/tmp/out");
    for (const char* hostile : {"../../etc/passwd", "..", "/abs", "a/../../b", "..\\..\\x", " .. "}) {
        const QString name = makeLegalFileName(hostile);
        if (name.isEmpty())
            continue;
        EXPECT_EQ(QFileInfo(base.filePath(name)).absolutePath(), base.absolutePath()) << hostile;
    }
}

TEST(FileUtils, SizeTexts)
{
    const struct { qint64 n; const char* dec; const char* bin; } cases[] = {
        {0, "0KB", "0KB"},
        {-5, "0KB", "0KB"},
        {1, "1 KB", "1 KB"},
        {999, "1 KB", "1 KB"},
        {999999, "999 KB", "976 KB"},
        {1000000, "1.00 MB", "976 KB"},
        {1048576, "1.05 MB", "1.00 MB"},
        {1500000000, "1.50 GB", "1.40 GB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decimalSizeText(c.n), c.dec) << c.n;
        EXPECT_EQ(binarySizeText(c.n), c.bin) << c.n;
    }
    const struct { const char* text; qint64 dec; qint64 bin; } back[] = {
        {"1.5 GB", 1500000000, 1610612736}, {"2 KB", 2000, 2048},  {"3   MB", 3000000, 3145728},
        {"GB", 0, 0},                       {"abc", 0, 0},         {"x KB", 0, 0},
        {"1 KB", 1000, 1024},
    };
    for (const auto& b : back) {
        EXPECT_EQ(decimalSizeFromText(b.text), b.dec) << b.text;
        EXPECT_EQ(binarySizeFromText(b.text), b.bin) << b.text;
    }
}

TEST(FileUtils, AFolderTakesANewFileOnlyWhenItIsAFolderThatCanBeWritten)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("f.txt"), "keep");
    EXPECT_TRUE(canCreateFileIn(dir.path()));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"f.txt"})
        << "the probe leaves nothing behind";
    EXPECT_FALSE(canCreateFileIn(dir.filePath("missing")));
    EXPECT_FALSE(canCreateFileIn(dir.filePath("f.txt"))) << "a file is no folder";
    EXPECT_FALSE(canCreateFileIn(QString()));
}

TEST(FileUtils, WriteTestDrivesAndUrls)
{
    QTemporaryDir dir;
    EXPECT_TRUE(canWriteTo(dir.path()));
    EXPECT_TRUE(QDir(dir.path()).isEmpty()) << "the probe file is removed";
    EXPECT_FALSE(canWriteTo(dir.filePath("missing")));
    writeFile(dir.filePath("f.txt"), "keep");
    EXPECT_TRUE(canWriteTo(dir.filePath("f.txt")));
    QFile f(dir.filePath("f.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("keep")) << "content unchanged";

    EXPECT_TRUE(isOnDrive("C:\\Photos", "c:"));
    EXPECT_FALSE(isOnDrive("D:\\Photos", "C"));
    EXPECT_FALSE(isOnDrive("C:\\Photos", QString()));
    EXPECT_EQ(localFileOfUrl(QUrl::fromLocalFile("/a b/c.jpg")), "/a b/c.jpg");
    EXPECT_EQ(writableLocationUtf8(QStandardPaths::TempLocation, "x"),
              (QStandardPaths::writableLocation(QStandardPaths::TempLocation) + QDir::separator() + "x").toUtf8());
    EXPECT_EQ(writableLocationUtf8(QStandardPaths::TempLocation, QString()),
              QStandardPaths::writableLocation(QStandardPaths::TempLocation).toUtf8());
}

}  // namespace
