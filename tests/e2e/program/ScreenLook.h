#pragma once
// Measures on screenshots of the program: where a colour lies, how far a text's ink runs, how
// many lines of text an area holds. Coordinates are the screenshot's (the whole screen).
#include <QColor>
#include <QImage>
#include <QRect>
#include <QVector>

#include <functional>

namespace e2e {

using PixelTest = std::function<bool(const QColor&)>;

/** Pixels within `tolerance` of `colour` (e2e::near). */
PixelTest nearTo(const QColor& colour, int tolerance = 6);
/** Pixels brighter than `level` (0 to 255, by luminance): light text on the dark skin. */
PixelTest brighterThan(int level);
int luminance(const QColor& c);

/** Bounding box of the pixels of `area` that pass `test` (empty when none do). */
QRect inkBox(const QImage& img, const QRect& area, const PixelTest& test);
/** The brightest luminance in `area`. */
int brightest(const QImage& img, const QRect& area);
/** Connected areas (four neighbours) of pixels passing `test`, at least `minWidth` by
 *  `minHeight`, top to bottom then left to right. */
QVector<QRect> regions(const QImage& img, const QRect& area, const PixelTest& test, int minWidth, int minHeight);
/** Rows of `area` holding ink, joined into bands: one per line of text. */
QVector<QRect> inkLines(const QImage& img, const QRect& area, const PixelTest& ink);
/** Share, among the pixels that pass `light`, of those that are pure white (all channels
 *  at least 235): a drawing made at its size has most of its strokes pure, one resampled
 *  from another size far fewer. */
double pureWhiteShare(const QImage& img, const QRect& area, const PixelTest& light);

}  // namespace e2e
