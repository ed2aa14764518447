// The spot search and the whole reconstruction against their one-thread reference, bit for bit,
// on clipped layouts that exercise the region order, the border and holes that cannot fill.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "ReferenceHighlights.h"
#include "engine/raw/HighlightSpots.h"
#include "engine/raw/RawImageData.h"

namespace xkral {
namespace {

// A small generator of its own gives the same numbers with every standard library, which the
// distributions of <random> do not promise. next() keeps the upper 24 bits, which a float holds
// exactly, so its result is at least 0 and below 1, and below(n) gives 0 to n - 1.
struct Lcg {
  uint32_t seed;
  float next() { return float((seed = seed * 1664525u + 1013904223u) >> 8) / float(1 << 24); }
  int32_t below(int32_t n) { return int32_t(next() * float(n)); }
};

using Layout = std::function<void(std::vector<uint8_t>& marked, std::vector<float>& a, int32_t w, int32_t h)>;

// Marks the half-open rectangle from (x0, y0) up to but without (x1, y1), cut to the picture, so
// layouts may pass corners outside it. Pixels already marked stay marked, and overlapping
// rectangles join into one region.
void fillRect(std::vector<uint8_t>& m, int32_t w, int32_t h, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  for (int32_t y = std::max(y0, 0); y < std::min(y1, h); ++y)
    for (int32_t x = std::max(x0, 0); x < std::min(x1, w); ++x) m[std::size_t(y) * w + x] = 1;
}

struct NamedLayout {
  const char* name;
  Layout make;
};

const std::vector<NamedLayout>& layouts() {
  // The list is built at the first call and lives until the program ends, so the returned
  // reference stays valid for both tests.
  static const std::vector<NamedLayout> all = {
      {"one big region",
       [](std::vector<uint8_t>& m, std::vector<float>&, int32_t w, int32_t h) {
         for (int32_t y = 0; y < h; ++y)
           for (int32_t x = 0; x < w; ++x) {
             // An ellipse around (0.45 w, 0.55 h) with half axes of 0.3. The sine moves the limit
             // between 0.8 and 1.2, which makes the edge wavy; at its widest it reaches 0.3 x
             // sqrt(1.2), about 0.33, and so stays clear of the border.
             const double dx = (x - 0.45 * w) / (0.3 * w), dy = (y - 0.55 * h) / (0.3 * h);
             if (dx * dx + dy * dy < 1 + 0.2 * std::sin(x * 0.1)) m[std::size_t(y) * w + x] = 1;
           }
       }},
      {"many small regions, many of one size",
       [](std::vector<uint8_t>& m, std::vector<float>&, int32_t w, int32_t h) {
         Lcg r{7};
         for (int i = 0; i < 150; ++i) {
           // The side s is 2, 5, 8 or 11 and the height s or s + 1, so 150 rectangles share eight
           // sizes. Regions of equal size test that ties are ordered as in the reference.
           const int32_t s = 2 + r.below(4) * 3, x = r.below(w), y = r.below(h);
           fillRect(m, w, h, x, y, x + s, y + s + r.below(2));
         }
       }},
      {"regions touching the border",
       [](std::vector<uint8_t>& m, std::vector<float>&, int32_t w, int32_t h) {
         // The rectangles have fixed pixel sizes and lie in all four corners and along the top and
         // right edges. They suit the grids used here, the smallest of which is 512 x 384.
         fillRect(m, w, h, 0, 0, 40, 30);
         fillRect(m, w, h, w - 25, 0, w, 60);
         fillRect(m, w, h, 0, h - 50, 70, h);
         fillRect(m, w, h, w - 90, h - 20, w, h);
         fillRect(m, w, h, 100, 0, w - 100, 8);
         fillRect(m, w, h, w - 6, 100, w, h - 100);
       }},
      {"a ring around known pixels and a hole with nothing usable around it",
       [](std::vector<uint8_t>& m, std::vector<float>& a, int32_t w, int32_t h) {
         for (int32_t y = 0; y < h; ++y)
           for (int32_t x = 0; x < w; ++x) {
             // The ring lies between radii 30 and 55. Its unmarked core gives the region an inner
             // edge as well as an outer one.
             const double d = std::hypot(x - 0.3 * w, y - 0.5 * h);
             if (d > 30 && d < 55) m[std::size_t(y) * w + x] = 1;
           }
         // No light (a = 0) far around the second one: no disc of its first pass finds weight.
         for (int32_t y = h / 2 - 70; y < h / 2 + 70; ++y)
           for (int32_t x = w - 170; x < w - 30; ++x) a[std::size_t(y) * w + x] = 0.0f;
         // The hole of 20 x 20 sits in the middle of the dark square of 140 x 140, with 60 dark
         // pixels on each side.
         fillRect(m, w, h, w - 110, h / 2 - 10, w - 90, h / 2 + 10);
         // An ordinary small hole in lit surroundings, so the layout also has a region beside the
         // ring that can be filled.
         fillRect(m, w, h, 20, 20, 35, 30);
       }},
  };
  return all;
}

// Compares the lists in order, so the same spots in another sequence fail too. The offset is
// compared by its bytes, which tells 0.0 from -0.0. An ASSERT leaves only this function, not the
// test that called it.
void expectSameSpots(const std::vector<HighlightSpot>& expected, const std::vector<HighlightSpot>& got) {
  ASSERT_EQ(expected.size(), got.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(expected[i].x, got[i].x) << i;
    ASSERT_EQ(expected[i].y, got[i].y) << i;
    ASSERT_EQ(expected[i].radius, got[i].radius) << i;
    ASSERT_EQ(0, std::memcmp(&expected[i].offset, &got[i].offset, sizeof(float))) << i;
  }
}

TEST(HighlightSearch, SpotsMatchTheOneThreadSearchBitForBit) {
  const int32_t w = 512, h = 384;
  const std::size_t n = std::size_t(w) * h;
  // The outer pointer is set but the inner one is empty: the search runs with no flag to look at.
  // The reconstruction test below passes a real flag set to false.
  const RawCancelFlag cancel = std::make_shared<std::shared_ptr<bool>>();
  for (const NamedLayout& layout : layouts()) {
    SCOPED_TRACE(layout.name);
    std::vector<float> a(n), b(n);
    Lcg r{99};
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const std::size_t i = std::size_t(y) * w + x;
        // a rises from 0.4 at the left to about 0.7 at the right, and b is 0.9 to 1.2 times a from
        // top to bottom. The noise on both makes a change in the order of summing likely to show
        // in the last bits.
        a[i] = 0.4f + 0.3f * float(x) / w + 0.05f * r.next();
        b[i] = a[i] * (0.9f + 0.3f * float(y) / h) + 0.05f * r.next();
      }
    std::vector<uint8_t> marked(n, 0);
    // The layout has to come after the planes are filled, because it may set parts of a to zero. b
    // was computed from a before that and keeps its light there.
    layout.make(marked, a, w, h);
    // Each search gets its own kernels, so neither can start from what the other left behind.
    vector_mutex referenceKernels, kernels;
    const auto expected = referencehighlights::findHighlightSpots(a, b, marked, w, h, referenceKernels, cancel);
    // Two empty lists would match as well, so the reference must find a fair number of spots
    // first.
    ASSERT_GT(expected.size(), 10u);
    expectSameSpots(expected, findHighlightSpots(a, b, marked, w, h, kernels, cancel));
  }
}

// The reduced planes are made from the picture before the search: the pixels must come out as
// the one-thread reconstruction leaves them, with the reduced copy wider and narrower than a
// quarter of the picture.
TEST(HighlightSearch, ReconstructionMatchesTheOneThreadReconstructionBitForBit) {
  RawCancelFlag cancel = std::make_shared<std::shared_ptr<bool>>(std::make_shared<bool>(false));
  // The raster is a mere 1 x 1, since reconstructHighlights is given the pixels, the mask and
  // their size as arguments.
  RawImageDataRGB raster{1, 1, _Rect_int{0, 0, 1, 1}, cancel};
  for (const int32_t w : {700, 2600}) {
    const int32_t h = w * 3 / 4;
    // A width of 700 gives max(175, 512) = 512 by 512 x 525 / 700 = 384; a width of 2600 gives 650
    // by 487.
    const std::size_t n = std::size_t(w) * h;
    // The layouts are drawn on the reduced grid and stretched to the picture.
    const int32_t rw = std::max(w / 4, 512), rh = int32_t(int64_t(rw) * h / w);
    for (const NamedLayout& layout : layouts()) {
      SCOPED_TRACE(testing::Message() << w << " wide, " << layout.name);
      std::vector<uint8_t> small(std::size_t(rw) * rh, 0);
      // Light is 1 everywhere unless a layout darkens a part, which only the one with the
      // unfillable hole does.
      std::vector<float> light(small.size(), 1.0f);
      layout.make(small, light, rw, rh);
      std::vector<PixelRGB<float>> pixels(n);
      std::vector<uint8_t> mask(n);
      Lcg r{3};
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          const std::size_t i = std::size_t(y) * w + x;
          // Each pixel takes the reduced cell it falls in, rounded down. For w = 700 the last
          // column gives 699 x 512 / 700 = 511, so the index stays inside the grid.
          const std::size_t s = std::size_t(int64_t(y) * rh / h) * rw + std::size_t(int64_t(x) * rw / w);
          const float l = light[s] * (0.5f + 0.4f * float(x) / w);
          // Clipped green reads less than the light had, so the reconstruction raises it.
          pixels[i] = {l * (0.3f + 0.1f * r.next()), small[s] ? l * 0.4f : l * 0.6f, l * (0.2f + 0.1f * r.next())};
          mask[i] = small[s] ? uint8_t(2 | 8) : uint8_t(0);
        }
      // Both reconstructions work in place, so the copy must be taken before either runs.
      auto expected = pixels;
      referencehighlights::reconstructHighlights(expected.data(), mask.data(), w, h, cancel);
      ASSERT_NE(0, std::memcmp(expected.data(), pixels.data(), n * sizeof(pixels[0])));  // something was rebuilt
      raster.reconstructHighlights(pixels.data(), mask.data(), w, h);
      // Going pixel by pixel lets a failure name the column and row of the first difference.
      for (std::size_t i = 0; i < n; ++i)
        ASSERT_EQ(0, std::memcmp(&expected[i], &pixels[i], sizeof(pixels[i]))) << i % w << "," << i / w;
    }
  }
}

}  // namespace
}  // namespace xkral
