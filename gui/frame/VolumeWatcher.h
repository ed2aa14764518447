#pragma once
// Drives that go away: the mount table's changes, as the kernel signals them on
// /proc/self/mounts, compared before and after. Main frames turn each removed drive into
// DiscOut, as volume-removal notices do on Windows.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class QSocketNotifier;
class QTimer;

/** One entry of the mount table. */
struct MountedVolume
{
    QString root;         // where it is mounted
    QString device;       // "/dev/sdb1", "server:/export", "tmpfs"
    QString fileSystem;   // "vfat", "nfs4", "tmpfs"
};

/** True for a volume that counts as a drive: one on a block device ("/dev/..."), which
 *  leaves out network shares and in-memory file systems, and no package image
 *  (squashfs, which package managers mount and unmount by themselves). */
bool isDriveVolume(const MountedVolume& volume);

/** The roots of the drives of `before` that `after` no longer holds (same root and
 *  device), in the order of `before`. */
QStringList removedDrives(const QVector<MountedVolume>& before, const QVector<MountedVolume>& after);

class VolumeWatcher : public QObject
{
    Q_OBJECT
public:
    using Source = std::function<QVector<MountedVolume>()>;

    /** The watcher of the program's mount table, made on first use (a child of the
     *  application object). */
    static VolumeWatcher* instance();

    /** Watches `mountTable` for changes (a poll every two seconds where it cannot be
     *  watched) and reads the volumes from `source` (QStorageInfo when empty). */
    explicit VolumeWatcher(const QString& mountTable = QStringLiteral("/proc/self/mounts"),
                           Source source = Source(), QObject* parent = nullptr);
    ~VolumeWatcher() override;

    /** Reads the volumes again and reports the drives that went. */
    void refresh();
    /** True when the kernel tells of changes (no polling). */
    bool isNotified() const { return m_notifier != nullptr; }

    /** The mounted volumes, as QStorageInfo lists them. */
    static QVector<MountedVolume> mountedVolumes();

signals:
    /** The mount table changed (read again). */
    void SglMountsChanged();
    /** A drive mounted at `root` was removed. */
    void SglDriveRemoved(QString root);

private:
    Source m_source;
    QVector<MountedVolume> m_volumes;
    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_poll = nullptr;
};
