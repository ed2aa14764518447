// The folder the patch launcher's job lies in: this user's own, mode 0700, and below folders
// that only this user or root may change. Other accounts' folders need root to make.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iostream>

#include <sys/stat.h>
#include <unistd.h>

#include "services/update/LaunchFolder.h"

namespace {

bool setMode(const QString& path, mode_t mode) { return ::chmod(QFile::encodeName(path).constData(), mode) == 0; }
bool setOwner(const QString& path, uid_t uid, gid_t gid)
{
    return ::lchown(QFile::encodeName(path).constData(), uid, gid) == 0;
}

}  // namespace

TEST(LaunchFolder, PrivateOnlyBelowFoldersNoOtherAccountMayChange)
{
    QTemporaryDir dir;
    const bool root = ::geteuid() == 0;
    struct Case { const char* name; mode_t folderMode, parentMode; bool foreignParentGroup, foreignOwner, link, rootOnly, ok; };
    const Case cases[] = {
        {"ours, 0700", 0700, 0755, false, false, false, false, true},
        {"group may read", 0750, 0755, false, false, false, false, false},
        {"a link to a private folder", 0700, 0755, false, false, true, false, false},
        {"the folder above open to all", 0700, 0777, false, false, false, false, false},
        {"the folder above open to all but sticky", 0700, 01777, false, false, false, false, true},
        {"the folder above writable by another group", 0700, 0775, true, false, false, true, false},
        // Root's group is root's own, as a user's private group is the user's.
        {"the folder above writable by the user's own group", 0700, 0775, false, false, false, true, true},
        {"another account's folder", 0700, 0755, false, true, false, true, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.rootOnly && !root) {
            std::cout << "[ NOTE     ] not root: \"" << c.name << "\" needs another account's folder\n";
            continue;
        }
        const QString parent = dir.filePath(QString::number(n++));
        const QString folder = parent + "/job";
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(setMode(folder, c.folderMode));
        ASSERT_TRUE(setMode(parent, c.parentMode));
        if (c.foreignParentGroup) {
            ASSERT_TRUE(setOwner(parent, ::geteuid(), 65534));
        }
        if (c.foreignOwner) {
            ASSERT_TRUE(setOwner(folder, 65534, 65534));
        }
        QString checked = folder;
        if (c.link) {
            checked = parent + "/link";
            ASSERT_TRUE(QFile::link(folder, checked));
        }
        QString why;
        EXPECT_EQ(launchfolder::isPrivate(checked, &why), c.ok) << why.toStdString();
        EXPECT_EQ(why.isEmpty(), c.ok) << why.toStdString();
    }

    // Made (or taken) with mode 0700; a link in its place is refused, never followed.
    const QString made = dir.filePath("made");
    EXPECT_TRUE(launchfolder::ensurePrivate(made));
    ASSERT_TRUE(setMode(made, 0755));
    EXPECT_TRUE(launchfolder::ensurePrivate(made)) << "an earlier mode of ours is set right";
    const QString fresh = launchfolder::makeFresh(made, "job-");
    EXPECT_TRUE(fresh.startsWith(made + "/job-"));
    EXPECT_NE(fresh, launchfolder::makeFresh(made, "job-"));
    EXPECT_TRUE(launchfolder::isPrivate(fresh));
    ASSERT_TRUE(QFile::link(made, dir.filePath("linked")));
    EXPECT_FALSE(launchfolder::ensurePrivate(dir.filePath("linked")));
}
