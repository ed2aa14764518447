/*
 * Crops a picture to its centred square and scales it.
 */
#include "views/grid/GridThumbnail.h"

#include <QRect>

QImage squareThumbnail(const QImage& picture, int side)
{
    if (picture.isNull())
        return QImage();
    const int w = picture.width();
    const int h = picture.height();
    // A 300 × 200 picture keeps x 50 to 249.
    const QRect square = w > h ? QRect((w - h) / 2, 0, h, h) : QRect(0, (h - w) / 2, w, w);
    return picture.copy(square).scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
