// CWindowsFrame, continued: what the frame hears of the screens and of removed volumes.
// A maximised frame follows its screen's work area; only a main frame tells of volumes.
#include "gui/frame/CWindowsFrame.h"

#include "gui/frame/VolumeWatcher.h"

#include <QGuiApplication>
#include <QScreen>

void CWindowsFrame::connectScreens()
{
    // The work area of any screen changed: a maximised frame fits itself again.
    auto watch = [this](QScreen* screen) {
        connect(screen, &QScreen::availableGeometryChanged, this, [this, screen] {
            workAreaResizedSlot(QGuiApplication::screens().indexOf(screen));
        });
    };
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, watch);
    // The resolution of the display changed.
    if (QScreen* primary = QGuiApplication::primaryScreen()) {
        connect(primary, &QScreen::geometryChanged, this, [this, primary](const QRect& g) {
            const qreal ratio = primary->devicePixelRatio();
            emit DisplayChanged(int(g.width() * ratio), int(g.height() * ratio));
        });
    }
}

void CWindowsFrame::connectVolumes()
{
    // Windows tells a main frame of a removed volume by a window message; here the mount
    // table tells, and the drive is named by where it was mounted.
    if (!m_frameTypes.testFlag(MainFrameHint))
        return;
    connect(VolumeWatcher::instance(), &VolumeWatcher::SglDriveRemoved, this, [this](const QString& root) {
        if (m_frameTypes.testFlag(MainFrameHint))
            emit DiscOut(root);
    });
}

void CWindowsFrame::volumeRemoved(quint32 unitMask, quint16 volumeFlags)
{
    if (!m_frameTypes.testFlag(MainFrameHint))
        return;
    const QString drive = removedVolumeDrive(unitMask, volumeFlags);
    if (!drive.isEmpty())
        emit DiscOut(drive);
}

void CWindowsFrame::workAreaResizedSlot(int)
{
    if (!m_maximized)
        return;
    if (QScreen* primary = QGuiApplication::primaryScreen())
        setGeometry(primary->availableGeometry());
}
