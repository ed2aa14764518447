#include "gui/frame/FrameGeometry.h"

#include <QtGlobal>

QPoint frameCentredTopLeft(const QPoint& origin, const QSize& area, const QSize& size)
{
    return origin + QPoint((area.width() - size.width()) / 2, (area.height() - size.height()) / 2);
}

QPoint frameInside(const QRect& frame, const QRect& area)
{
    if (area.isEmpty())
        return frame.topLeft();
    auto inside = [](int at, int size, int from, int room) {
        return size >= room ? from : qBound(from, at, from + room - size);
    };
    return QPoint(inside(frame.left(), frame.width(), area.left(), area.width()),
                  inside(frame.top(), frame.height(), area.top(), area.height()));
}

QSize frameOuterSize(const QSize& content, const QMargins& margins, int titleHeight)
{
    return QSize(content.width() + margins.left() + margins.right(),
                 content.height() + titleHeight + margins.top() + margins.bottom());
}

QMargins frameEdgeMargins(bool maximized)
{
    return maximized ? QMargins(0, 0, 0, 0) : QMargins(1, 1, 1, 1);
}

QRect frameResizeGeometry(const QRect& start, Qt::Edges edges, const QPoint& delta,
                          const QSize& minimum, const QSize& maximum)
{
    QRect r = start;
    const int minW = qMax(1, minimum.width());
    const int minH = qMax(1, minimum.height());
    const int maxW = qMax(minW, maximum.width());
    const int maxH = qMax(minH, maximum.height());
    if (edges & Qt::LeftEdge) {
        const int w = qBound(minW, start.width() - delta.x(), maxW);
        r.setLeft(start.right() - w + 1);
    } else if (edges & Qt::RightEdge) {
        r.setWidth(qBound(minW, start.width() + delta.x(), maxW));
    }
    if (edges & Qt::TopEdge) {
        const int h = qBound(minH, start.height() - delta.y(), maxH);
        r.setTop(start.bottom() - h + 1);
    } else if (edges & Qt::BottomEdge) {
        r.setHeight(qBound(minH, start.height() + delta.y(), maxH));
    }
    return r;
}
