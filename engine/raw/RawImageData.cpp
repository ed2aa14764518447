// The raster base and the shared raster helpers.
#include "engine/raw/RawImageData.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/core/EngineError.h"
#include "engine/core/LumaWeights.h"
#include "engine/parallel/Parallel.h"

namespace xkral {

// Both levels of the flag may be null, and a null at either level counts as not raised. The inner
// pointer is copied so that the bool stays alive until it has been read.
bool rawCancelled(const RawCancelFlag& flag) {
  if (!flag) return false;
  const std::shared_ptr<bool> inner = *flag;
  return inner && *inner;
}

void throwIfRawCancelled(const RawCancelFlag& flag, const char* text) {
  if (rawCancelled(flag)) throw EngineError(kRawStopDomain, text);
}

// A size of zero still asks for one byte, because calloc(0) may return null and a null result here
// has to mean that the heap refused.
void* allocZeroed(std::size_t size) { return std::calloc(size == 0 ? 1 : size, 1); }

// The median of the 49 window samples is the 25th smallest, found by adding up histogram bins from
// 0. Source and destination must not overlap: each row reads up to three rows above and below,
// which other workers may be writing at that moment.
void medianFilter7x7(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height,
                     int32_t sourceStride, int32_t destinationStride) {
  if (width <= 0 || height <= 0) return;
  auto at = [&](int32_t x, int32_t y) {
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    return source[std::ptrdiff_t(y) * sourceStride + x];
  };
  // A histogram slides along each row; rows are independent.
  parallelFor(height, [&](int64_t row) {
    const int32_t y = int32_t(row);
    uint16_t histogram[256] = {0};
    // This is the full window for x = 0. Clamping repeats the edge, so column 0 is counted for dx
    // -3 to 0, four of the seven columns.
    for (int32_t dy = -3; dy <= 3; ++dy)
      for (int32_t dx = -3; dx <= 3; ++dx) ++histogram[at(dx, y + dy)];
    uint8_t* out = destination + std::ptrdiff_t(y) * destinationStride;
    for (int32_t x = 0;; ++x) {
      // The scan stops at the first value whose running count reaches 25. The bins always add up
      // to 49, so value cannot run past 255.
      int count = 0;
      int value = 0;
      while ((count += histogram[value]) <= 24) ++value;
      out[x] = uint8_t(value);
      if (x + 1 >= width) break;
      // Moves the window from x to x + 1: column x - 3 leaves and x + 4 enters. Both go through
      // the same clamping as the first fill, so each sample removed was counted before and no bin
      // drops below zero.
      for (int32_t dy = -3; dy <= 3; ++dy) {
        --histogram[at(x - 3, y + dy)];
        ++histogram[at(x + 4, y + dy)];
      }
    }
  });
}

// Negative sizes become 0. A null cancel is replaced by a holder with an empty inner pointer, so
// cancelFlag itself is not null afterwards.
RawImageData::RawImageData(int32_t w, int32_t h, _Rect_int c, RawCancelFlag cancel)
    : width(std::max(0, w)), height(std::max(0, h)), crop(c),
      cancelFlag(cancel ? std::move(cancel) : std::make_shared<std::shared_ptr<bool>>()) {}

RawImageData::~RawImageData() = default;

std::array<float, 3> RawImageData::highlightColour() const {
  std::lock_guard<std::mutex> lock(highlightMutex_);
  return highlightColour_;
}

void RawImageData::setHighlightColour(const std::array<float, 3>& colour) {
  std::lock_guard<std::mutex> lock(highlightMutex_);
  highlightColour_ = colour;
}

std::array<float, 3> RawImageData::clipLevels() const {
  std::lock_guard<std::mutex> lock(highlightMutex_);
  return clipLevels_;
}

// Both values change under one lock. highlightColour_ is assigned directly because
// setHighlightColour would lock the same non-recursive mutex again.
void RawImageData::setClipLevels(const std::array<float, 3>& levels) {
  std::lock_guard<std::mutex> lock(highlightMutex_);
  clipLevels_ = levels;
  highlightColour_ = levels;
}

// The raster is reduced to a grid of at most 512 x 512 cells per colour, the grid is median
// filtered, and its maxima set the levels that the mask is made from. An empty raster returns at
// once and leaves the mask and levels as they were.
void RawImageData::buildHighlightMask(const GridRow& gridRow, const LevelsFromMaxima& levels,
                                      const MaskRow& maskRow) {
  if (width == 0 || height == 0) return;
  // The old mask goes first, so an exception from a later step, such as a cancel, leaves no mask
  // instead of an outdated one.
  setHighlightMask(nullptr);
  // Every byte is written by the mask rows below.
  std::unique_ptr<uint8_t[]> mask(new uint8_t[std::size_t(width) * height]);
  const int32_t pw = std::min(width, 512), ph = std::min(height, 512);
  const std::size_t cells = std::size_t(pw) * ph;
  std::vector<uint8_t> grid(cells * 3, 0), filtered(cells * 3, 0);
  // One task per grid row: the raster rows that fall into it.
  parallelFor(ph, [&](int64_t j) {
    // Rounding up gives task j exactly the raster rows y with y * ph / height == j in integer
    // division. For height 1000 and ph 512, task 0 gets rows 0 and 1, and task 1 gets rows 2 and
    // 3. No raster row belongs to two tasks, so each worker writes only its own grid row. The
    // 64-bit product avoids overflow.
    const int32_t yBegin = int32_t((int64_t(j) * height + ph - 1) / ph);
    const int32_t yEnd = int32_t((int64_t(j + 1) * height + ph - 1) / ph);
    uint8_t* const planes[3] = {grid.data() + std::size_t(j) * pw, grid.data() + cells + std::size_t(j) * pw,
                                grid.data() + 2 * cells + std::size_t(j) * pw};
    for (int32_t y = yBegin; y < std::min(yEnd, height); ++y) {
      gridRow(y, planes, pw);
      throwIfRawCancelled(cancelFlag);
    }
  });
  int maxima[3];
  for (int c = 0; c < 3; ++c) {
    // A value reached by 24 or fewer of the 49 cells around a point cannot become the median
    // there, so a few isolated bright cells do not set the maximum.
    medianFilter7x7(grid.data() + c * cells, filtered.data() + c * cells, pw, ph, pw, pw);
    maxima[c] = int(*std::max_element(filtered.begin() + c * cells, filtered.begin() + (c + 1) * cells));
  }
  // The levels have to be set before the mask rows run, since those compare against them.
  levels(maxima);
  parallelFor(height, [&](int64_t y) { maskRow(int32_t(y), mask.get() + std::size_t(y) * width); });
  setHighlightMask(std::move(mask));
  dilateMask();
}

// Each pass spreads the marks by one pixel, so three passes reach three pixels in every direction,
// diagonals included. Bit 3 does not spread: a pixel holding 10 (green and bit 3) gives its
// neighbours only 2. finishHighlights relies on this to tell a pixel that was itself clipped from
// one merely near clipping.
void RawImageData::dilateMask() {
  uint8_t* mask = highlightMask_.get();
  if (!mask) return;
  const std::size_t n = std::size_t(width) * std::size_t(height);
  // A 3 x 3 dilation is a pass along the rows and one down the columns: six reads a pixel
  // instead of nine, and no copy of the whole mask per pass.
  std::unique_ptr<uint8_t[]> across(new uint8_t[n]);
  for (int pass = 0; pass < 3; ++pass) {
    parallelFor(height, [&](int64_t row) {
      const uint8_t* m = mask + std::size_t(row) * width;
      uint8_t* a = across.get() + std::size_t(row) * width;
      // With a single column, m[1] and m[width - 2] would lie outside the row.
      if (width == 1) {
        a[0] = uint8_t(m[0] & 7);
        return;
      }
      a[0] = uint8_t((m[0] | m[1]) & 7);
      for (int32_t x = 1; x + 1 < width; ++x) a[x] = uint8_t((m[x - 1] | m[x] | m[x + 1]) & 7);
      a[width - 1] = uint8_t((m[width - 2] | m[width - 1]) & 7);
    });
    parallelFor(height, [&](int64_t row) {
      const int32_t y = int32_t(row);
      // At the top and bottom edge the row itself stands in for the missing neighbour.
      const uint8_t* up = across.get() + std::size_t(std::max(0, y - 1)) * width;
      const uint8_t* here = across.get() + std::size_t(y) * width;
      const uint8_t* down = across.get() + std::size_t(std::min(height - 1, y + 1)) * width;
      uint8_t* m = mask + std::size_t(y) * width;
      // The old m[x] stays in the OR because the row pass stripped bit 3 from across.
      for (int32_t x = 0; x < width; ++x) m[x] = uint8_t(m[x] | up[x] | here[x] | down[x]);
    });
  }
}

std::unique_ptr<float[]> RawImageData::greenPlane(const PixelRGB<float>* pixels) const {
  // Not zeroed first: every value is written below, by the workers, which also fault the
  // pages in instead of one thread.
  std::unique_ptr<float[]> green(new float[std::size_t(width) * std::size_t(height)]);
  parallelFor(height, [&](int64_t y) {
    const PixelRGB<float>* p = pixels + std::size_t(y) * width;
    float* g = green.get() + std::size_t(y) * width;
    for (int32_t x = 0; x < width; ++x) g[x] = p[x].g;
  });
  return green;
}

// Returns false when green is marked nowhere, when it is marked everywhere, and for an empty
// raster. Workers only ever store true in any and false in all, so the order in which rows finish
// does not matter.
bool RawImageData::greenMarked(const uint8_t* mask) const {
  std::atomic<bool> any{false}, all{true};
  parallelFor(height, [&](int64_t y) {
    const uint8_t* m = mask + std::size_t(y) * width;
    bool rowAny = false, rowAll = true;
    for (int32_t x = 0; x < width; ++x) {
      const bool marked = (m[x] & 2) != 0;
      rowAny = rowAny || marked;
      rowAll = rowAll && marked;
    }
    if (rowAny) any = true;
    if (!rowAll) all = false;
  });
  return any && !all;
}

bool RawImageData::developHighlights(PixelRGB<float>* pixels, float mulR, float mulG, float mulB, bool cancelChecks,
                                     bool divideOut) {
  const uint8_t* mask = highlightMask();
  if (!mask) return false;
  // Green changes only where the reconstruction runs; without it no copy of green is kept.
  std::unique_ptr<float[]> before;
  if (greenMarked(mask)) {
    // Green must be copied before the reconstruction overwrites it, because finishHighlights
    // measures how far each pixel's green moved.
    before = greenPlane(pixels);
    reconstructHighlights(pixels, mask, width, height);
  }
  finishHighlights(pixels, before.get(), mulR, mulG, mulB, cancelChecks, divideOut);
  return true;
}

// Pulls pixels towards their luma, fully where all colours are clipped and otherwise in proportion
// to the change in green. The mask must exist, as it is read without a test; developHighlights
// checks it first. With a null greenBefore the change is 0, so only saturated pixels lose colour.
void RawImageData::finishHighlights(PixelRGB<float>* pixels, const float* greenBefore, float mulR, float mulG,
                                    float mulB, bool cancelChecks, bool divideOut) {
  // The factors of removeMultipliers, so a divided pixel gets its bits.
  const float ir = divideOut ? 1.0f / mulR : 1.0f, ig = divideOut ? 1.0f / mulG : 1.0f,
              ib = divideOut ? 1.0f / mulB : 1.0f;
  const uint8_t* mask = highlightMask_.get();
  // The saturated colour is summed a row at a time and the rows added in order: the same
  // mean whatever the threads.
  struct RowSum {
    double sums[3];
    int64_t count;
  };
  std::unique_ptr<RowSum[]> rows(new RowSum[std::size_t(height)]);
  parallelFor(height, [&](int64_t yy) {
    const int32_t y = int32_t(yy);
    const std::size_t rowStart = std::size_t(y) * width;
    RowSum& total = rows[std::size_t(y)];
    // The array is allocated uninitialised, so each row clears its own total first.
    total = RowSum{{0, 0, 0}, 0};
    for (int32_t x = 0; x < width; ++x) {
      PixelRGB<float>& p = pixels[rowStart + x];
      const float before = greenBefore ? greenBefore[rowStart + x] : p.g;
      // All four bits are needed: bit 3 says this pixel was clipped itself, and bits 0 to 2 that
      // every colour is clipped here or within three pixels.
      const bool saturated = (mask[rowStart + x] & 15) == 15;
      if (saturated) {
        // Summed before the blend below, so the mean keeps the colour that the pixel is about to
        // lose.
        total.sums[0] += p.r;
        total.sums[1] += p.g;
        total.sums[2] += p.b;
        ++total.count;
      }
      const float luma = kLumaR * p.r + kLumaG * p.g + kLumaB * p.b;
      // A green change of a third or more counts in full. A change of 0.2 gives d = 0.6, and with
      // red at 0.5 the pixel moves 30 % of the way to its luma.
      const float d = std::min(std::max(3.0f * std::fabs(p.g - before), 0.0f), 1.0f);
      // Light clipped in every colour has no colour left to keep: it goes grey whatever the
      // multipliers (weighting by red alone left it blue when blue's multiplier was the largest).
      const float a = saturated ? 1.0f : std::min(d * p.r, 1.0f);
      p.r += a * (luma - p.r);
      p.g += a * (luma - p.g);
      p.b += a * (luma - p.b);
      // The division follows the blend because grey is meant with the multipliers still applied: a
      // luma of 0.8 with mulR 0.5 leaves red at 1.6.
      if (divideOut) {
        p.r *= ir;
        p.g *= ig;
        p.b *= ib;
      }
    }
    if (cancelChecks) throwIfRawCancelled(cancelFlag, "error");
  });
  double sums[3] = {0, 0, 0};
  int64_t count = 0;
  for (int32_t y = 0; y < height; ++y) {
    for (int c = 0; c < 3; ++c) sums[c] += rows[std::size_t(y)].sums[c];
    count += rows[std::size_t(y)].count;
  }
  // Without a saturated pixel the highlight colour keeps its earlier value, and a division by zero
  // is avoided. The mean is divided by the multipliers here because the sums were taken while they
  // were still applied.
  if (count > 0) {
    for (double& s : sums) s /= double(count);
    setHighlightColour({{float(sums[0] / mulR), float(sums[1] / mulG), float(sums[2] / mulB)}});
  }
}

// Each output pixel is the mean of the source pixels it covers, weighted by the covered share.
// Parts of area outside the source are skipped and do not count towards the weights, so edge
// pixels are not darkened.
void resampleAreaRgbRows(const PixelRGB<float>* source, int32_t sourceWidth, int32_t sourceHeight, _Rect_int area,
                         ImageRGB& out) {
  if (out.width <= 0 || out.height <= 0) return;
  // Column spans are the same for every row: computed once.
  struct Span {
    int32_t first;
    int32_t last;  // inclusive
    float firstWeight;
    float lastWeight;
  };
  auto span = [](float v0, float v1) {
    Span s;
    s.first = int32_t(std::floor(v0));
    // Rounding up and subtracting one leaves out a pixel that only begins at v1. For 0 to 2.5 the
    // span is pixels 0 to 2 with end weights 1 and 0.5; for 0 to 2 it is pixels 0 and 1.
    s.last = std::max(s.first, int32_t(std::ceil(v1)) - 1);
    // When enlarging, a span can lie inside one pixel, and its weight is then its length: 0.25 to
    // 0.75 gives 0.5.
    if (s.first == s.last) {
      s.firstWeight = s.lastWeight = v1 - v0;
    } else {
      s.firstWeight = float(s.first + 1) - v0;
      s.lastWeight = v1 - float(s.last);
    }
    return s;
  };
  std::vector<Span> columns(std::size_t(out.width));
  for (int32_t i = 0; i < out.width; ++i) {
    const float x0 = float(i) * float(area.width) / float(out.width) + float(area.x);
    // This is the same expression as x0 of the next column, so neighbouring spans meet without gap
    // or overlap.
    const float x1 = float(i + 1) * float(area.width) / float(out.width) + float(area.x);
    columns[std::size_t(i)] = span(x0, x1);
  }
  parallelFor(out.height, [&](int64_t j) {
    const float y0 = float(j) * float(area.height) / float(out.height) + float(area.y);
    const float y1 = float(j + 1) * float(area.height) / float(out.height) + float(area.y);
    const Span rows = span(y0, y1);
    PixelRGB<float>* target = out.row(int32_t(j));
    for (int32_t i = 0; i < out.width; ++i) {
      const Span& cs = columns[std::size_t(i)];
      double r = 0, g = 0, b = 0, weights = 0;
      for (int32_t y = rows.first; y <= rows.last && y < sourceHeight; ++y) {
        const float wy = y == rows.first ? rows.firstWeight : (y == rows.last ? rows.lastWeight : 1.0f);
        if (wy <= 0 || y < 0) continue;
        const PixelRGB<float>* line = source + std::size_t(y) * sourceWidth;
        for (int32_t x = cs.first; x <= cs.last && x < sourceWidth; ++x) {
          const float wx = x == cs.first ? cs.firstWeight : (x == cs.last ? cs.lastWeight : 1.0f);
          if (wx <= 0 || x < 0) continue;
          const double w = double(wx) * wy;
          r += line[x].r * w;
          g += line[x].g * w;
          b += line[x].b * w;
          weights += w;
        }
      }
      // The weights are zero when the output pixel covers no source pixel at all; it is then
      // black.
      if (weights > 0) {
        target[i] = {float(r / weights), float(g / weights), float(b / weights)};
      } else {
        target[i] = {0.0f, 0.0f, 0.0f};
      }
    }
  });
}

// Divides every pixel of out by the multipliers: development hands camera colour on without
// the white balance, which colour development applies through the profile.
void removeMultipliers(ImageRGB& out, float mulR, float mulG, float mulB) {
  // finishHighlights multiplies by the same reciprocals when it divides out, so a change to the
  // arithmetic here must be made there too or the two paths differ in rounding. The multipliers
  // must not be zero.
  const float ir = 1.0f / mulR, ig = 1.0f / mulG, ib = 1.0f / mulB;
  parallelFor(out.height, [&](int64_t y) {
    PixelRGB<float>* p = out.row(int32_t(y));
    for (int32_t x = 0; x < out.width; ++x) {
      p[x].r *= ir;
      p[x].g *= ig;
      p[x].b *= ib;
    }
  });
}

// Packs the area to the front of full's block, shrinks the block and swaps it into out, so no
// second picture is allocated. The area must be non-empty and lie inside full, and full.data must
// come from the malloc family because it is passed to realloc. out's size is not changed, so it
// must already equal the area's.
void takeDevelopedArea(ImageRGB& full, _Rect_int area, ImageRGB& out) {
  const std::size_t rowPixels = std::size_t(area.width);
  if (area.x != 0 || area.width != full.width) {
    // In order, row by row: a row's new place never reaches a row not yet moved.
    for (int32_t y = 0; y < area.height; ++y)
      std::memmove(full.data + std::size_t(y) * rowPixels, full.row(area.y + y) + area.x,
                   rowPixels * sizeof(PixelRGB<float>));
  } else if (area.y != 0) {
    // Full-width rows are contiguous, so one move does; memmove is needed because the old and new
    // places can overlap.
    std::memmove(full.data, full.row(area.y), rowPixels * std::size_t(area.height) * sizeof(PixelRGB<float>));
  }
  const std::size_t bytes = rowPixels * std::size_t(area.height) * sizeof(PixelRGB<float>);
  // Shrinking gives the rows outside the area back; a refusal keeps the larger block.
  if (void* smaller = std::realloc(full.data, bytes)) full.data = static_cast<PixelRGB<float>*>(smaller);
  // The swap comes after realloc, which may have moved the block. full then takes over out's size
  // to match the block it now holds.
  std::swap(full.data, out.data);
  full.width = out.width;
  full.height = out.height;
}

// The area of a full-size development into out: whole copy, row copy or area resample.
void copyDevelopedArea(const PixelRGB<float>* full, int32_t width, int32_t height, _Rect_int area, ImageRGB& out,
                       const RawCancelFlag& cancel, bool cancelCheck) {
  // A plain copy is right only when the area is the whole development and out has its size. The
  // two copying branches do no bounds check, so the area must lie inside the development; the
  // resampling branch skips whatever is outside.
  if (area.x == 0 && area.y == 0 && area.width == width && area.height == height && out.width == width &&
      out.height == height) {
    std::memcpy(out.data, full, std::size_t(width) * std::size_t(height) * sizeof(PixelRGB<float>));
  } else if (area.width == out.width && area.height == out.height) {
    parallelFor(out.height, [&](int64_t y) {
      std::memcpy(out.row(int32_t(y)), full + std::size_t(area.y + y) * width + area.x,
                  std::size_t(area.width) * sizeof(PixelRGB<float>));
    });
    if (cancelCheck) throwIfRawCancelled(cancel, "error");
  } else {
    resampleAreaRgbRows(full, width, height, area, out);
  }
}

}  // namespace xkral
