/*
 * Reads colours out of screenshots through pixel tests: nearTo and brighterThan build a test, and
 * the box, count and region functions ask it about one pixel at a time. Every area is first cut to
 * the image, so one lying wholly outside gives an empty or zero result, or an invalid colour from
 * meanColour. Boxes come back in image coordinates, not relative to the area. No state is kept
 * between calls.
 */
#include "e2e/program/ScreenLook.h"

#include "e2e/program/ProgramSteps.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace e2e {

PixelTest nearTo(const QColor& colour, int tolerance)
{
    // Captured by value, so the test can outlive the arguments it was made from.
    return [colour, tolerance](const QColor& c) { return near(c, colour, tolerance); };
}

// The weights add up to 1000, so white gives exactly 255; the division truncates, so pure green
// gives 149.
int luminance(const QColor& c) { return (c.red() * 299 + c.green() * 587 + c.blue() * 114) / 1000; }

PixelTest brighterThan(int level)
{
    return [level](const QColor& c) { return luminance(c) > level; };
}

QRect inkBox(const QImage& img, const QRect& area, const PixelTest& test)
{
    // Uniting with a null rectangle yields the other one, so the first hit sets the box and no hit
    // leaves it null.
    QRect box;
    const QRect r = area.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (test(img.pixelColor(x, y)))
                box |= QRect(x, y, 1, 1);
    return box;
}

int count(const QImage& img, const QRect& area, const PixelTest& test)
{
    int n = 0;
    const QRect r = area.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += test(img.pixelColor(x, y));
    return n;
}

int brightest(const QImage& img, const QRect& area)
{
    int most = 0;
    const QRect r = area.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            most = std::max(most, luminance(img.pixelColor(x, y)));
    return most;
}

QVector<QRect> regions(const QImage& img, const QRect& area, const PixelTest& test, int minWidth, int minHeight)
{
    const QRect r = area.intersected(img.rect());
    const int w = r.width(), h = r.height();
    if (w <= 0 || h <= 0)
        return {};
    // 0 fails the test, 1 passes and is still unclaimed, 2 already belongs to an area.
    std::vector<char> mark(size_t(w) * size_t(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            mark[size_t(y) * size_t(w) + size_t(x)] = test(img.pixelColor(r.left() + x, r.top() + y)) ? 1 : 0;
    QVector<QRect> found;
    std::vector<int> stack;
    for (int start = 0; start < w * h; ++start) {
        if (mark[size_t(start)] != 1)
            continue;
        int x0 = w, x1 = -1, y0 = h, y1 = -1;
        // Marked when pushed, not when popped, so a pixel enters the stack only once.
        mark[size_t(start)] = 2;
        stack.push_back(start);
        while (!stack.empty()) {
            const int i = stack.back();
            stack.pop_back();
            const int x = i % w, y = i / w;
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            // -1 stands for a neighbour outside the area. The x checks keep an area from wrapping
            // round: with w = 10, index 9 ends row 0 and index 10 starts row 1, yet they do not
            // touch.
            const int next[4] = {x > 0 ? i - 1 : -1, x + 1 < w ? i + 1 : -1, y > 0 ? i - w : -1, y + 1 < h ? i + w : -1};
            for (const int n : next)
                if (n >= 0 && mark[size_t(n)] == 1) {
                    mark[size_t(n)] = 2;
                    stack.push_back(n);
                }
        }
        if (x1 - x0 + 1 >= minWidth && y1 - y0 + 1 >= minHeight)
            found.append(QRect(QPoint(r.left() + x0, r.top() + y0), QPoint(r.left() + x1, r.top() + y1)));
    }
    // The scan meets areas by their first pixel, which need not lie in the box's leftmost column,
    // so areas with the same top still need sorting.
    std::sort(found.begin(), found.end(), [](const QRect& a, const QRect& b) {
        return a.top() != b.top() ? a.top() < b.top() : a.left() < b.left();
    });
    return found;
}

QVector<QRect> sampledRegions(const QImage& img, const QRect& area, int step, int minSide, const PixelTest& test)
{
    QVector<QRect> boxes;
    const QRect r = area.intersected(img.rect());
    // Only whole steps count: a width of 10 at step 4 gives 2 samples, at offsets 0 and 4. The
    // step must not be zero.
    const int w = r.width() / step, h = r.height() / step;
    std::vector<int> mark(size_t(std::max(0, w * h)), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            mark[size_t(y * w + x)] = test(img.pixelColor(r.left() + x * step, r.top() + y * step));
    std::vector<int> stack;
    for (int i = 0; i < w * h; ++i) {
        if (mark[size_t(i)] != 1)
            continue;
        int minX = w, maxX = 0, minY = h, maxY = 0;
        stack.push_back(i);
        mark[size_t(i)] = 2;
        while (!stack.empty()) {
            const int j = stack.back();
            stack.pop_back();
            const int x = j % w, y = j / w;
            minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
            for (const int n : {j - 1, j + 1, j - w, j + w}) {
                // With w = 10, j = 9 and n = 10 lie in columns 9 and 0, so that pair is refused.
                if (n < 0 || n >= w * h || std::abs(n % w - x) > 1 || mark[size_t(n)] != 1)
                    continue;
                mark[size_t(n)] = 2;
                stack.push_back(n);
            }
        }
        // Sizes are samples times step: at step 4, a minSide of 80 needs 20 samples each way.
        if ((maxX - minX + 1) * step >= minSide && (maxY - minY + 1) * step >= minSide)
            boxes.append(QRect(r.left() + minX * step, r.top() + minY * step, (maxX - minX + 1) * step,
                               (maxY - minY + 1) * step));
    }
    return boxes;
}

QVector<QRect> photoAreas(const QImage& img, const QRect& area, int minSide)
{
    return sampledRegions(img, area, 4, minSide, [](const QColor& c) { return !near(c, kPage, 14); });
}

QColor meanColour(const QImage& img, const QRect& area)
{
    const QRect r = area.intersected(img.rect());
    qint64 red = 0, green = 0, blue = 0, n = 0;
    for (int y = r.top(); y <= r.bottom(); y += 3)
        for (int x = r.left(); x <= r.right(); x += 3) {
            const QRgb c = img.pixel(x, y);
            red += qRed(c), green += qGreen(c), blue += qBlue(c), ++n;
        }
    return n ? QColor(int(red / n), int(green / n), int(blue / n)) : QColor();
}

int colourDistance(const QColor& a, const QColor& b)
{
    // Runs from 0 to 765; alpha plays no part.
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

QVector<QRect> inkLines(const QImage& img, const QRect& area, const PixelTest& ink)
{
    QVector<QRect> lines;
    const QRect r = area.intersected(img.rect());
    QRect line;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const QRect row = inkBox(img, QRect(r.left(), y, r.width(), 1), ink);
        if (!row.isEmpty()) {
            line |= row;
        } else if (!line.isEmpty()) {
            // One row without ink is enough to end a band.
            lines.append(line);
            line = QRect();
        }
    }
    // A band reaching the last row has no blank row after it to close it.
    if (!line.isEmpty())
        lines.append(line);
    return lines;
}

double pureWhiteShare(const QImage& img, const QRect& area, const PixelTest& light)
{
    int lit = 0, pure = 0;
    const QRect r = area.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (!light(c))
                continue;
            ++lit;
            pure += c.red() >= 235 && c.green() >= 235 && c.blue() >= 235;
        }
    // Only pixels that pass `light` count on either side: 3 pure among 4 lit give 0.75.
    return lit ? double(pure) / lit : 0.0;
}

}  // namespace e2e
