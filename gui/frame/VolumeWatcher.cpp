#include "gui/frame/VolumeWatcher.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <QStorageInfo>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

bool isDriveVolume(const MountedVolume& volume)
{
    return volume.device.startsWith(QLatin1String("/dev/")) && volume.fileSystem != QLatin1String("squashfs");
}

QStringList removedDrives(const QVector<MountedVolume>& before, const QVector<MountedVolume>& after)
{
    QStringList gone;
    for (const MountedVolume& v : before) {
        if (!isDriveVolume(v))
            continue;
        const bool still = std::any_of(after.begin(), after.end(), [&](const MountedVolume& a) {
            return a.root == v.root && a.device == v.device;
        });
        if (!still && !gone.contains(v.root))
            gone.append(v.root);
    }
    return gone;
}

VolumeWatcher* VolumeWatcher::instance()
{
    static QPointer<VolumeWatcher> watcher;
    if (!watcher)
        watcher = new VolumeWatcher(QStringLiteral("/proc/self/mounts"), Source(), QCoreApplication::instance());
    return watcher;
}

VolumeWatcher::VolumeWatcher(const QString& mountTable, Source source, QObject* parent)
    : QObject(parent), m_source(source ? std::move(source) : Source(&VolumeWatcher::mountedVolumes))
{
    m_volumes = m_source();
    // The kernel marks the open mount table exceptional (POLLPRI) after each change.
    m_fd = ::open(QFile::encodeName(mountTable).constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd >= 0) {
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Exception, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &VolumeWatcher::refresh);
    } else {
        m_poll = new QTimer(this);
        connect(m_poll, &QTimer::timeout, this, &VolumeWatcher::refresh);
        m_poll->start(2000);
    }
}

VolumeWatcher::~VolumeWatcher()
{
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

void VolumeWatcher::refresh()
{
    const QVector<MountedVolume> now = m_source();
    const QStringList gone = removedDrives(m_volumes, now);
    m_volumes = now;
    emit SglMountsChanged();
    for (const QString& root : gone)
        emit SglDriveRemoved(root);
}

QVector<MountedVolume> VolumeWatcher::mountedVolumes()
{
    QVector<MountedVolume> volumes;
    for (const QStorageInfo& s : QStorageInfo::mountedVolumes())
        volumes.append({s.rootPath(), QString::fromLocal8Bit(s.device()), QString::fromLatin1(s.fileSystemType())});
    return volumes;
}
