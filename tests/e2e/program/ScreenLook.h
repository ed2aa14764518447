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
/** How many pixels of `area` pass `test`. */
int count(const QImage& img, const QRect& area, const PixelTest& test);
/** The brightest luminance in `area`. */
int brightest(const QImage& img, const QRect& area);
/** Connected areas (four neighbours) of pixels passing `test`, at least `minWidth` by
 *  `minHeight`, top to bottom then left to right. */
QVector<QRect> regions(const QImage& img, const QRect& area, const PixelTest& test, int minWidth, int minHeight);
/** As `regions`, on pixels sampled every `step` (photos and large areas, fast); boxes
 *  at least `minSide` on each side, in the order their first sample is met. */
QVector<QRect> sampledRegions(const QImage& img, const QRect& area, int step, int minSide, const PixelTest& test);
/** Photos on the page: areas far from the page's flat colour, sampled every 4 pixels. */
QVector<QRect> photoAreas(const QImage& img, const QRect& area, int minSide);
/** Mean colour of `area`, sampled every 3 pixels. */
QColor meanColour(const QImage& img, const QRect& area);
/** Sum of the channels' differences. */
int colourDistance(const QColor& a, const QColor& b);
/** Rows of `area` holding ink, joined into bands: one per line of text. */
QVector<QRect> inkLines(const QImage& img, const QRect& area, const PixelTest& ink);
/** Share, among the pixels that pass `light`, of those that are pure white (all channels
 *  at least 235): a drawing made at its size has most of its strokes pure, one resampled
 *  from another size far fewer. */
double pureWhiteShare(const QImage& img, const QRect& area, const PixelTest& light);

}  // namespace e2e
