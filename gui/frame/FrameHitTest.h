#pragma once

// Where a point of a frameless frame lies: a resize border, the client area or the
// caption. The codes keep the values of the Windows hit-test answers.

#include <QPoint>
#include <QSize>
#include <Qt>

enum FrameHit : int {
    HitClient = 1,
    HitCaption = 2,
    HitLeft = 10,
    HitRight = 11,
    HitTop = 12,
    HitTopLeft = 13,
    HitTopRight = 14,
    HitBottom = 15,
    HitBottomLeft = 16,
    HitBottomRight = 17,
};

// Width of the resize border in device pixels (not scaled).
constexpr int kFrameBorder = 4;

/** The border code of `point` (frame coordinates) on a frame of `size`, or HitClient.
 *  A frame maximised by itself or by the window system has no border. */
FrameHit frameHitTest(const QSize& size, const QPoint& point, bool frameMaximized,
                      bool systemMaximized);

/** The window edges a border code resizes (none for HitClient and HitCaption). */
Qt::Edges frameHitEdges(FrameHit hit);

/** The cursor shape shown over a border code (Qt::ArrowCursor elsewhere). */
Qt::CursorShape frameHitCursor(FrameHit hit);

/** The drive letter of a volume-removal notice: the lowest set bit of the unit mask
 *  (bit 0 = A ... bit 25 = Z) of a local volume (flags 0 or 1); empty otherwise. */
QString removedVolumeDrive(quint32 unitMask, quint16 volumeFlags);
