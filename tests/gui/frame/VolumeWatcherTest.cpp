// Removed drives reach main frames as DiscOut: which mount-table changes count, and the
// kernel's notice of a real unmount in a mount namespace of this test program's own.
#include "gui/frame/CCommonFrame.h"
#include "gui/frame/VolumeWatcher.h"

#include <QDir>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>

namespace {

// Before main, so every watcher of the program reads the private table: mounts made here
// never reach the machine's.
const bool kPrivateMounts = [] {
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}();

using F = CAbstractFrame;

}  // namespace

TEST(VolumeWatcher, RemovedDrivesAreLocalVolumesThatLeftTheTable)
{
    const MountedVolume usb{"/media/me/USB", "/dev/sdb1", "vfat"};
    const MountedVolume card{"/media/me/CARD", "/dev/mmcblk0p1", "exfat"};
    const MountedVolume share{"/mnt/share", "server:/export", "nfs4"};
    const MountedVolume samba{"/mnt/smb", "//server/photos", "cifs"};
    const MountedVolume memory{"/tmp/ram", "tmpfs", "tmpfs"};
    const MountedVolume snap{"/snap/core/1", "/dev/loop3", "squashfs"};
    const MountedVolume image{"/media/me/DISC", "/dev/loop4", "iso9660"};
    const QVector<MountedVolume> all{usb, card, share, samba, memory, snap, image};
    struct Case {
        const char* name;
        QVector<MountedVolume> after;
        QStringList removed;
    };
    const Case cases[] = {
        {"nothing changed", all, {}},
        {"a stick pulled", {card, share, samba, memory, snap, image}, {"/media/me/USB"}},
        {"two drives at once", {share, samba, memory, snap, image}, {"/media/me/USB", "/media/me/CARD"}},
        {"network and memory volumes", {usb, card, snap, image}, {}},
        {"a package image", {usb, card, share, samba, memory, image}, {}},
        {"a disc image", {usb, card, share, samba, memory, snap}, {"/media/me/DISC"}},
        {"another device at the same place", {{"/media/me/USB", "/dev/sdc1", "vfat"}, card, share, samba, memory, snap, image},
         {"/media/me/USB"}},
        {"everything gone", {}, {"/media/me/USB", "/media/me/CARD", "/media/me/DISC"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(removedDrives(all, c.after), c.removed) << c.name;
}

TEST(VolumeWatcher, EachChangeIsReadOnceAndReportsWhatWent)
{
    QVector<MountedVolume> table{{"/media/me/USB", "/dev/sdb1", "vfat"}, {"/", "/dev/vda", "ext4"}};
    VolumeWatcher watcher(QStringLiteral("/nonexistent/mounts"), [&] { return table; });
    EXPECT_FALSE(watcher.isNotified()) << "an unreadable table is polled";
    QSignalSpy removed(&watcher, &VolumeWatcher::SglDriveRemoved);
    watcher.refresh();
    EXPECT_EQ(removed.count(), 0);
    table.removeFirst();
    watcher.refresh();
    watcher.refresh();
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(0).toString(), QStringLiteral("/media/me/USB"));
}

// A drive unmounted for real: the kernel's notice wakes the watcher at once (no poll), and
// only main frames say DiscOut, with where it was mounted. A bind mount of a folder on a
// block device stands in for the drive; a memory file system comes and goes unreported.
TEST(VolumeWatcher, AnUnmountedDriveReachesMainFramesAtOnce)
{
    if (!kPrivateMounts)
        GTEST_SKIP() << "no mount namespace of our own (needs CAP_SYS_ADMIN)";
    QTemporaryDir source(QStringLiteral(VEXEL_BINARY_DIR "/volume-source-XXXXXX"));
    QTemporaryDir place;
    ASSERT_TRUE(source.isValid() && place.isValid());
    if (!QStorageInfo(source.path()).device().startsWith("/dev/"))
        GTEST_SKIP() << "the build folder lies on no block device";
    const QByteArray from = QFile::encodeName(source.path()), to = QFile::encodeName(place.path());

    CCommonFrame mainFrame(nullptr, nullptr, F::MainFrameHint | F::CloseHint);
    CCommonFrame dialog(nullptr, nullptr, F::CloseHint);
    ASSERT_TRUE(VolumeWatcher::instance()->isNotified());
    QSignalSpy changed(VolumeWatcher::instance(), &VolumeWatcher::SglMountsChanged);
    QSignalSpy mainSpy(&mainFrame, &CAbstractFrame::DiscOut);
    QSignalSpy dialogSpy(&dialog, &CAbstractFrame::DiscOut);

    ASSERT_EQ(::mount("tmpfs", to.constData(), "tmpfs", 0, nullptr), 0);
    ASSERT_TRUE(changed.wait(1000));
    ASSERT_EQ(::umount(to.constData()), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() >= 2; }, 1000));

    ASSERT_EQ(::mount(from.constData(), to.constData(), nullptr, MS_BIND, nullptr), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() >= 3; }, 1000));
    EXPECT_EQ(mainSpy.count(), 0);
    ASSERT_EQ(::umount(to.constData()), 0);
    ASSERT_TRUE(mainSpy.wait(1000)) << "no DiscOut within a second";
    EXPECT_EQ(mainSpy.count(), 1);
    EXPECT_EQ(mainSpy.at(0).at(0).toString(), QFileInfo(place.path()).canonicalFilePath());
    EXPECT_EQ(dialogSpy.count(), 0);
}
