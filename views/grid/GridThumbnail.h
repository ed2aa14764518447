#pragma once
// The square list thumbnail: the grid's cells, the picture made when a photo is added and
// the one rewritten after an enhancement all share its side.
#include <QImage>

#include "gui/skin/DesignScale.h"

/** Side of a list thumbnail in design pixels. */
constexpr int kThumbnailDesignSide = 185;

/** Side of a list thumbnail at the interface scale. */
inline int thumbnailSide() { return px(kThumbnailDesignSide); }

/** The centred square of `picture` (halves in integer division), scaled smoothly to
 *  side × side pixels; null for a null picture. */
QImage squareThumbnail(const QImage& picture, int side);
