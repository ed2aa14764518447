#pragma once

// The frameless frame's geometry as plain arithmetic: where it opens, how big it is around
// its content, its edge ring and a resize by hand. No widget is needed to ask it.

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <Qt>

/** The top-left corner that centres `size` on an area of `area` whose corner is `origin`;
 *  the halves are integer divisions, so an odd spare pixel lies right of and below it. */
QPoint frameCentredTopLeft(const QPoint& origin, const QSize& area, const QSize& size);

/** The top-left corner that keeps a frame at `frame` on `area` (a screen's room without its
 *  panels): moved in as little as it takes, and to the area's top left where it is larger,
 *  so its title bar is always reachable. */
QPoint frameInside(const QRect& frame, const QRect& area);

/** The frame's size around a content of `content`: the layout's margins and the height of
 *  the title bar (0 when it is hidden) added. */
QSize frameOuterSize(const QSize& content, const QMargins& margins, int titleHeight);

/** The ring the frame paints its edge in: one pixel, none while maximised. */
QMargins frameEdgeMargins(bool maximized);

/** The geometry of a window resized by hand: `start` with the given edges moved by
 *  `delta`, each side kept within the minimum and maximum size. */
QRect frameResizeGeometry(const QRect& start, Qt::Edges edges, const QPoint& delta,
                          const QSize& minimum, const QSize& maximum);
