// The frame's hit test as a pure function of size, point and the two maximised states.
#include "gui/frame/FrameHitTest.h"

#include <QRect>
#include <QString>

FrameHit frameHitTest(const QSize& size, const QPoint& point, bool frameMaximized,
                      bool systemMaximized)
{
    if (frameMaximized || systemMaximized)
        return HitClient;
    const int w = size.width();
    const int h = size.height();
    const int b = kFrameBorder;
    // Corners first, then edges, in the order the window system tests them.
    const struct {
        QRect rect;
        FrameHit code;
    } zones[] = {
        {QRect(0, 0, b, b), HitTopLeft},
        {QRect(0, b, b, h - 2 * b), HitLeft},
        {QRect(w - b, 0, b, b), HitTopRight},
        {QRect(w - b, b, b, h - 2 * b), HitRight},
        {QRect(b, 0, w - 2 * b, b), HitTop},
        {QRect(0, h - b, b, b), HitBottomLeft},
        {QRect(w - b, h - b, b, b), HitBottomRight},
        {QRect(b, h - b, w - 2 * b, b), HitBottom},
    };
    for (const auto& zone : zones) {
        if (zone.rect.contains(point))
            return zone.code;
    }
    return HitClient;
}

Qt::Edges frameHitEdges(FrameHit hit)
{
    switch (hit) {
    case HitLeft: return Qt::LeftEdge;
    case HitRight: return Qt::RightEdge;
    case HitTop: return Qt::TopEdge;
    case HitBottom: return Qt::BottomEdge;
    case HitTopLeft: return Qt::TopEdge | Qt::LeftEdge;
    case HitTopRight: return Qt::TopEdge | Qt::RightEdge;
    case HitBottomLeft: return Qt::BottomEdge | Qt::LeftEdge;
    case HitBottomRight: return Qt::BottomEdge | Qt::RightEdge;
    default: return Qt::Edges();
    }
}

Qt::CursorShape frameHitCursor(FrameHit hit)
{
    switch (hit) {
    case HitLeft:
    case HitRight: return Qt::SizeHorCursor;
    case HitTop:
    case HitBottom: return Qt::SizeVerCursor;
    case HitTopLeft:
    case HitBottomRight: return Qt::SizeFDiagCursor;
    case HitTopRight:
    case HitBottomLeft: return Qt::SizeBDiagCursor;
    default: return Qt::ArrowCursor;
    }
}

QString removedVolumeDrive(quint32 unitMask, quint16 volumeFlags)
{
    if (volumeFlags > 1)   // network volumes and the like
        return QString();
    for (int bit = 0; bit < 26; ++bit) {
        if (unitMask & (1u << bit))
            return QString(QChar('A' + bit));
    }
    return QString();
}
