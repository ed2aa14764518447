// The frontal face detector, level by level on the workers.
//
// dlib scans an image pyramid (each level made from the one above it) with several filters
// on one thread; most of a 12 MP detection is spent there. Each level's features and each
// filter only read their own level, so they run side by side, and a large level's features
// are extracted in bands of rows. The candidates are then put through the same ordering and
// overlap suppression as in dlib's object_detector, which gives the same rectangles in the
// same order.
#include "engine/face/PyramidDetection.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

#include <immintrin.h>

#include <dlib/simd.h>
#include <tbb/task_arena.h>

#include "engine/face/DetectionStop.h"
#include "engine/face/FhogFeatures.h"
#include "engine/face/FhogFilters.h"
#include "engine/parallel/Parallel.h"

namespace xkral {

namespace {

using Detector = dlib::frontal_face_detector;
using Scanner = Detector::image_scanner_type;
using Pyramid = Scanner::pyramid_type;
using Grid = dlib::array2d<dlib::rgb_pixel>;
using Candidates = std::vector<std::pair<double, dlib::rectangle>>;
using Features = dlib::array<dlib::array2d<float>>;

// The number of levels the scanner itself builds for an image of this size.
unsigned long pyramidLevels(const Scanner& scanner, const Grid& grid) {
  dlib::rectangle rect = dlib::get_rect(grid);
  const Pyramid pyramid;
  unsigned long levels = 0;
  do {
    rect = pyramid.rect_down(rect);
    ++levels;
  } while (rect.width() >= scanner.get_min_pyramid_layer_width() &&
           rect.height() >= scanner.get_min_pyramid_layer_height() && levels < scanner.get_max_pyramid_levels());
  return levels;
}

// dlib's bilinear resize of an RGB picture (resize_image with interpolate_bilinear), with the
// same arithmetic step for step, so the pixels are the same bits. dlib walks each row in
// groups of four columns with a running float position and gathers every corner byte on its
// own; here the positions and weights of the columns, the same for every row, are worked out
// once, and the source rows are turned into float planes once, so a group's two top and two
// bottom corners (always neighbours) come in pairs.
struct ShrinkColumns {
  std::vector<dlib::int32> left;  // per column of the groups: the left source column
  std::vector<float> lrFrac;      // and dlib's float fraction towards the right one
  std::vector<float> invLrFrac;
  long groupCols = 0;  // columns made in groups; the rest are dlib's tail loop
};

ShrinkColumns shrinkColumns(long inCols, double xScale) {
  using dlib::simd4f;
  using dlib::simd4i;
  ShrinkColumns columns;
  const double x = -4 * xScale;
  const simd4f xScale4 = 4 * xScale;
  simd4f x4(x, x + xScale, x + 2 * xScale, x + 3 * xScale);
  for (long c = 0;; c += 4) {
    x4 += xScale4;
    const simd4i left = simd4i(x4);
    const simd4f lrFrac = x4 - left;
    const simd4f invLrFrac = 1 - lrFrac;
    const simd4i right = left + 1;
    dlib::int32 l[4];
    dlib::int32 r[4];
    float f[4];
    float g[4];
    left.store(l);
    right.store(r);
    if (r[3] >= inCols) {
      columns.groupCols = c;
      break;
    }
    lrFrac.store(f);
    invLrFrac.store(g);
    for (int k = 0; k < 4; ++k) {
      columns.left.push_back(l[k]);
      columns.lrFrac.push_back(f[k]);
      columns.invLrFrac.push_back(g[k]);
    }
  }
  return columns;
}

// The pairs (p[l0], p[l0 + 1]) ... (p[l3], p[l3 + 1]) as the vectors of the four left and the
// four right values.
inline void cornerPairs(const float* p, const dlib::int32* l, __m128& left, __m128& right) {
  __m128 a = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p + l[0]));
  a = _mm_loadh_pi(a, reinterpret_cast<const __m64*>(p + l[1]));
  __m128 b = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p + l[2]));
  b = _mm_loadh_pi(b, reinterpret_cast<const __m64*>(p + l[3]));
  left = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
  right = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
}

// The planes of a row are read up to this many values past their end (see resizeEight).
constexpr long kPlanesOverread = 16;

#define XKRAL_SHRINK_AVX2 __attribute__((target("avx2")))

// The pairs (p[l0], p[l0 + 1]) ... (p[l7], p[l7 + 1]) of eight columns whose right columns lie
// within fifteen of l0 (p is at l0, the offsets are l - l0 and l - l0 + 1), as the vectors of
// the left and the right values: the sixteen values from p[l0] on are loaded once and each lane
// takes its own.
XKRAL_SHRINK_AVX2 inline void cornerPairs8(const float* p, __m256i leftAt, __m256i rightAt, __m256 leftHigh,
                                           __m256 rightHigh, __m256& left, __m256& right) {
  const __m256 low = _mm256_loadu_ps(p);
  const __m256 high = _mm256_loadu_ps(p + 8);
  left = _mm256_blendv_ps(_mm256_permutevar8x32_ps(low, leftAt), _mm256_permutevar8x32_ps(high, leftAt), leftHigh);
  right = _mm256_blendv_ps(_mm256_permutevar8x32_ps(low, rightAt), _mm256_permutevar8x32_ps(high, rightAt), rightHigh);
}

// Columns [0, end) of an output row in groups of eight, lane by lane the arithmetic of the
// groups of four: the columns up to where a group's corners spread over more than sixteen
// source columns (never for the pyramid's shrink by five sixths). Returns the columns made.
XKRAL_SHRINK_AVX2 long resizeEight(const float* upperPlanes, const float* lowerPlanes, long inCols,
                                   const ShrinkColumns& columns, dlib::rgb_pixel* out, long end, double tbFrac) {
  const __m256 tbFrac8 = _mm256_set1_ps(float(tbFrac));
  const __m256 invTbFrac8 = _mm256_set1_ps(float(1 - tbFrac));
  // red, green and blue bytes of four pixels at the front of each half, interleaved
  const __m256i interleave = _mm256_setr_epi8(0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11, -1, -1, -1, -1,  //
                                              0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11, -1, -1, -1, -1);
  long c = 0;
  for (; c + 8 <= end; c += 8) {
    const dlib::int32* l = &columns.left[std::size_t(c)];
    const long base = l[0];
    if (l[7] - base > 14) break;
    const __m256i leftAt =
        _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(l)), _mm256_set1_epi32(dlib::int32(base)));
    const __m256i rightAt = _mm256_add_epi32(leftAt, _mm256_set1_epi32(1));
    // lanes whose value is in the upper eight: bit 3 of the offset moved into the sign
    const __m256 leftHigh = _mm256_castsi256_ps(_mm256_slli_epi32(leftAt, 28));
    const __m256 rightHigh = _mm256_castsi256_ps(_mm256_slli_epi32(rightAt, 28));
    const __m256 lrFrac = _mm256_loadu_ps(&columns.lrFrac[std::size_t(c)]);
    const __m256 invLrFrac = _mm256_loadu_ps(&columns.invLrFrac[std::size_t(c)]);
    const __m256 tlf = _mm256_mul_ps(invTbFrac8, invLrFrac);
    const __m256 trf = _mm256_mul_ps(invTbFrac8, lrFrac);
    const __m256 blf = _mm256_mul_ps(tbFrac8, invLrFrac);
    const __m256 brf = _mm256_mul_ps(tbFrac8, lrFrac);
    __m256i v[3];
    for (int ch = 0; ch < 3; ++ch) {
      __m256 tl, tr, bl, br;
      cornerPairs8(upperPlanes + ch * inCols + base, leftAt, rightAt, leftHigh, rightHigh, tl, tr);
      cornerPairs8(lowerPlanes + ch * inCols + base, leftAt, rightAt, leftHigh, rightHigh, bl, br);
      const __m256 sum = _mm256_add_ps(
          _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(tlf, tl), _mm256_mul_ps(trf, tr)), _mm256_mul_ps(blf, bl)),
          _mm256_mul_ps(brf, br));
      v[ch] = _mm256_cvttps_epi32(sum);
    }
    // The values are bytes already (weights of sum one over byte values): packing keeps them.
    const __m256i bytes = _mm256_shuffle_epi8(
        _mm256_packus_epi16(_mm256_packus_epi32(v[0], v[1]), _mm256_packus_epi32(v[2], _mm256_setzero_si256())),
        interleave);
    auto* at = reinterpret_cast<unsigned char*>(out + c);
    // twelve bytes from each half; the first store's last four are overwritten by the second's
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm256_castsi256_si128(bytes));
    const __m128i second = _mm256_extracti128_si256(bytes, 1);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(at + 12), second);
    const int last = _mm_extract_epi32(second, 2);
    std::memcpy(at + 20, &last, 4);
  }
  return c;
}

bool haveAvx2() {
  static const bool yes = __builtin_cpu_supports("avx2") != 0;
  return yes;
}

// One output row from the planes of its top and bottom source rows; y is the row's source
// position as dlib's running sum reaches it.
void resizeRow(const Grid& in, const float* upperPlanes, const float* lowerPlanes, const ShrinkColumns& columns,
               dlib::rgb_pixel* out, long outCols, double y, double xScale) {
  const long top = static_cast<long>(std::floor(y));
  const long bottom = std::min(top + 1, in.nr() - 1);
  const long inCols = in.nc();
  const double tbFrac = y - top;
  const __m128 tbFrac4 = _mm_set1_ps(float(tbFrac));
  const __m128 invTbFrac4 = _mm_set1_ps(float(1 - tbFrac));
  long c = shrinkLevelWide() && haveAvx2()
               ? resizeEight(upperPlanes, lowerPlanes, inCols, columns, out, columns.groupCols, tbFrac)
               : 0;
  for (; c < columns.groupCols; c += 4) {
    const __m128 lrFrac = _mm_loadu_ps(&columns.lrFrac[std::size_t(c)]);
    const __m128 invLrFrac = _mm_loadu_ps(&columns.invLrFrac[std::size_t(c)]);
    const __m128 tlf = _mm_mul_ps(invTbFrac4, invLrFrac);
    const __m128 trf = _mm_mul_ps(invTbFrac4, lrFrac);
    const __m128 blf = _mm_mul_ps(tbFrac4, invLrFrac);
    const __m128 brf = _mm_mul_ps(tbFrac4, lrFrac);
    const dlib::int32* l = &columns.left[std::size_t(c)];
    alignas(16) dlib::int32 v[3][4];
    for (int ch = 0; ch < 3; ++ch) {
      __m128 tl, tr, bl, br;
      cornerPairs(upperPlanes + ch * inCols, l, tl, tr);
      cornerPairs(lowerPlanes + ch * inCols, l, bl, br);
      const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(tlf, tl), _mm_mul_ps(trf, tr)), _mm_mul_ps(blf, bl)),
                                    _mm_mul_ps(brf, br));
      _mm_store_si128(reinterpret_cast<__m128i*>(v[ch]), _mm_cvttps_epi32(sum));
    }
    for (int k = 0; k < 4; ++k) {
      out[c + k].red = static_cast<unsigned char>(v[0][k]);
      out[c + k].green = static_cast<unsigned char>(v[1][k]);
      out[c + k].blue = static_cast<unsigned char>(v[2][k]);
    }
  }
  // dlib's own tail, in double.
  const dlib::rgb_pixel* upper = &in[top][0];
  const dlib::rgb_pixel* lower = &in[bottom][0];
  double x = -xScale + double(c) * xScale;
  for (; c < outCols; ++c) {
    x += xScale;
    const long left = static_cast<long>(std::floor(x));
    const long right = std::min(left + 1, in.nc() - 1);
    const double lrFrac = x - left;
    dlib::rgb_pixel temp;
    dlib::assign_pixel(temp, 0);
    dlib::vector_to_pixel(temp, (1 - tbFrac) * ((1 - lrFrac) * dlib::pixel_to_vector<double>(upper[left]) +
                                                lrFrac * dlib::pixel_to_vector<double>(upper[right])) +
                                    tbFrac * ((1 - lrFrac) * dlib::pixel_to_vector<double>(lower[left]) +
                                              lrFrac * dlib::pixel_to_vector<double>(lower[right])));
    dlib::assign_pixel(out[c], temp);
  }
}

}  // namespace

bool& shrinkLevelWide() {
  static bool on = true;
  return on;
}

void shrinkLevel(const Grid& in, Grid& out) {
  // The size pyramid_down<6> gives the next level.
  out.set_size(long(double((5 * in.nr()) / 6) + 0.5), long(double((5 * in.nc()) / 6) + 0.5));
  if (out.size() == 0 || in.size() == 0) return;
  const double xScale = double(in.nc() - 1) / double(std::max<long>(out.nc() - 1, 1));
  const double yScale = double(in.nr() - 1) / double(std::max<long>(out.nr() - 1, 1));
  // dlib reaches each row's position by adding the step row after row; the rounding of that
  // running sum is kept by making it first, on one thread.
  std::vector<double> ys(static_cast<std::size_t>(out.nr()));
  double y = -yScale;
  for (double& row : ys) row = (y += yScale);
  const ShrinkColumns columns = shrinkColumns(in.nc(), xScale);
  const long cols = in.nc();
  parallelForRange(std::int64_t(out.nr()), [&](std::int64_t begin, std::int64_t end) {
    // Two source rows as planes; consecutive output rows mostly share them.
    std::vector<float> planes(std::size_t(6 * cols + kPlanesOverread));
    long held[2] = {-1, -1};
    auto planesOf = [&](long row, long keep) -> const float* {
      for (int i = 0; i < 2; ++i)
        if (held[i] == row) return &planes[std::size_t(i * 3 * cols)];
      const int slot = held[0] == keep ? 1 : 0;
      held[slot] = row;
      rowPlanes(&in[row][0], cols, &planes[std::size_t(slot * 3 * cols)]);
      return &planes[std::size_t(slot * 3 * cols)];
    };
    for (std::int64_t r = begin; r < end; ++r) {
      const double at = ys[std::size_t(r)];
      const long top = static_cast<long>(std::floor(at));
      const long bottom = std::min(top + 1, in.nr() - 1);
      const float* upper = planesOf(top, bottom);
      const float* lower = planesOf(bottom, top);
      resizeRow(in, upper, lower, columns, &out[long(r)][0], out.nc(), at, xScale);
    }
  });
}

void extractFhogInBands(const Grid& image, Features& features, int cellSize, int rowsPadding, int colsPadding,
                        long bandRows) {
  const long rows = image.nr();
  const long cols = image.nc();
  // dlib's own cell count; the feature rows are the cells less one on each side.
  const long cellRows = long(float(rows) / float(cellSize) + 0.5);
  const long featureRows = cellRows - 2;
  const bool powerOfTwo = cellSize >= 2 && (cellSize & (cellSize - 1)) == 0;
  bandRows = std::max(bandRows, 1L);
  const long featureCols = long(float(cols) / float(cellSize) + 0.5) - 2;
  if (!powerOfTwo || featureRows < 2 * bandRows || featureCols < 1) {
    extractFhog(image, features, cellSize, rowsPadding, colsPadding);
    return;
  }
  // Feature row y is made from cells y to y + 2, and a cell from the pixel rows up to half a
  // cell above it and one and a half below, plus the gradient's neighbour row: for rows
  // [begin, end) that is pixel rows from (begin - 0.5) cells less one to (end + 2.5) cells,
  // and the last row of a piece only serves as a neighbour. Two cells above a band and three
  // below cover that for every cell size from 2. Bands start on cell boundaries, where the vote
  // weights are those of the whole picture (exact in float for a power-of-two cell size).
  constexpr long kAbove = 2;
  constexpr long kBelow = 3;
  const long bands = (featureRows + bandRows - 1) / bandRows;
  const long planeRows = featureRows + rowsPadding - 1;
  const long offset = (rowsPadding - 1) / 2;
  const long colsOffset = (colsPadding - 1) / 2;
  constexpr long kPlanes = 31;
  const auto bandRange = [&](long band, long& begin, long& end, long& top, long& bottom) {
    begin = band * bandRows;
    end = std::min(featureRows, begin + bandRows);
    top = long(cellSize) * std::max(0L, begin - kAbove);
    bottom = end == featureRows ? rows : std::min(rows, long(cellSize) * (end + kBelow));
  };
  features.clear();
  features.resize(kPlanes);
  if (fastFhog(cellSize)) {
    // Each band's rows go straight into the level's planes; only their borders are cleared.
    const long planeCols = featureCols + colsPadding - 1;
    float* planes[kPlanes];
    for (long p = 0; p < kPlanes; ++p) {
      features[std::size_t(p)].set_size(planeRows, planeCols);
      planes[p] = &features[std::size_t(p)][0][0];
    }
    const std::size_t rowBytes = sizeof(float) * std::size_t(planeCols);
    parallelFor(kPlanes, [&](std::int64_t p) {
      float* plane = planes[p];
      std::memset(plane, 0, rowBytes * std::size_t(offset));
      std::memset(plane + (offset + featureRows) * planeCols, 0, rowBytes * std::size_t(planeRows - offset - featureRows));
      for (long r = offset; r < offset + featureRows; ++r) {
        std::fill_n(plane + r * planeCols, colsOffset, 0.0f);
        std::fill(plane + r * planeCols + colsOffset + featureCols, plane + (r + 1) * planeCols, 0.0f);
      }
    });
    parallelFor(std::int64_t(bands), [&](std::int64_t band) {
      throwIfFaceDetectionsStopped();
      long begin, end, top, bottom;
      bandRange(long(band), begin, end, top, bottom);
      // dlib's rows lie one after another: the band is read where it is.
      const long firstCell = top / cellSize;
      extractFhogRowsInto(&image[top][0], bottom - top, cols, cellSize, planes, planeCols, offset + firstCell, colsOffset,
                          begin - firstCell, end - firstCell);
    });
    return;
  }
  std::vector<Features> parts(static_cast<std::size_t>(bands));
  std::vector<long> firstCell(static_cast<std::size_t>(bands));
  parallelFor(std::int64_t(bands), [&](std::int64_t band) {
    throwIfFaceDetectionsStopped();
    long begin, end, top, bottom;
    bandRange(long(band), begin, end, top, bottom);
    Grid piece(bottom - top, cols);
    for (long r = top; r < bottom; ++r) std::memcpy(&piece[r - top][0], &image[r][0], sizeof(dlib::rgb_pixel) * std::size_t(cols));
    extractFhog(piece, parts[std::size_t(band)], cellSize, rowsPadding, colsPadding);
    firstCell[std::size_t(band)] = top / cellSize;
  });

  const long planeCols = long(parts[0][0].nc());
  parallelFor(kPlanes, [&](std::int64_t plane) {
    dlib::array2d<float>& out = features[std::size_t(plane)];
    out.set_size(planeRows, planeCols);
    const std::size_t rowBytes = sizeof(float) * std::size_t(planeCols);
    for (long r = 0; r < offset; ++r) std::memset(&out[r][0], 0, rowBytes);
    for (long r = offset + featureRows; r < planeRows; ++r) std::memset(&out[r][0], 0, rowBytes);
    for (long band = 0; band < bands; ++band) {
      const dlib::array2d<float>& in = parts[std::size_t(band)][std::size_t(plane)];
      const long begin = band * bandRows;
      const long end = std::min(featureRows, begin + bandRows);
      for (long y = begin; y < end; ++y)
        std::memcpy(&out[y + offset][0], &in[y - firstCell[std::size_t(band)] + offset][0], rowBytes);
    }
  });
}

std::vector<dlib::rectangle> detectFrontalFaces(const Detector& detector, const Grid& grid, double adjust) {
  std::vector<dlib::rectangle> found;
  const unsigned long filters = detector.num_detectors();
  if (filters == 0 || grid.size() == 0) return found;
  const Scanner& scanner = detector.get_scanner();
  const long dimensions = scanner.get_num_dimensions();
  const unsigned long levels = pyramidLevels(scanner, grid);

  std::vector<Scanner::fhog_filterbank> banks(filters);
  std::vector<double> thresholds(filters);
  for (unsigned long i = 0; i < filters; ++i) thresholds[i] = detector.get_w(i)(dimensions);

  // candidates[level][filter], each in the level's own pixels until mapped up below.
  std::vector<std::vector<Candidates>> candidates(levels, std::vector<Candidates>(filters));

  const int cellSize = int(scanner.get_cell_size());
  const long windowRows = long(scanner.get_fhog_window_height());
  const long windowCols = long(scanner.get_fhog_window_width());
  const long padding = long(scanner.get_padding());

  auto scanLevel = [&](unsigned long level, std::shared_ptr<const Grid>& image) {
    // The scanner's own features of a one-level pyramid, made in bands.
    dlib::array<Features> feats;
    feats.set_max_size(1);
    feats.set_size(1);
    extractFhogInBands(*image, feats[0], cellSize, int(windowRows), int(windowCols));
    image.reset();  // only the features are read from here on
    parallelFor(std::int64_t(filters), [&](std::int64_t i) {
      throwIfFaceDetectionsStopped();
      scanFhogLevel(feats, banks[std::size_t(i)], thresholds[std::size_t(i)] + adjust, windowRows - 2 * padding,
                    windowCols - 2 * padding, cellSize, int(windowRows), int(windowCols),
                    candidates[level][std::size_t(i)]);
    });
  };
  // Each level is scanned as soon as it is made, while the next smaller one is made from it.
  std::function<void(unsigned long, const std::shared_ptr<const Grid>&)> chainFrom =
      [&](unsigned long level, const std::shared_ptr<const Grid>& image) {
        throwIfFaceDetectionsStopped();
        std::shared_ptr<const Grid> toScan = image;
        if (level + 1 >= levels) {
          scanLevel(level, toScan);
          return;
        }
        std::shared_ptr<const Grid> toShrink = image;
        parallelFor(2, [&](std::int64_t side) {
          if (side == 0) {
            scanLevel(level, toScan);
            return;
          }
          auto next = std::make_shared<Grid>();
          shrinkLevel(*toShrink, *next);
          toShrink.reset();
          chainFrom(level + 1, next);
        });
      };

  // A waiting worker takes only this detection's tasks: the caller may hold a lock that
  // other work of the pool wants.
  tbb::this_task_arena::isolate([&] {
    parallelFor(std::int64_t(filters),
                [&](std::int64_t i) { banks[std::size_t(i)] = scanner.build_fhog_filterbank(detector.get_w(i)); });
    chainFrom(0, std::shared_ptr<const Grid>(&grid, [](const Grid*) {}));
  });

  const Pyramid pyramid;
  std::vector<dlib::rect_detection> all;
  for (unsigned long i = 0; i < filters; ++i) {
    Candidates dets;
    for (unsigned long level = 0; level < levels; ++level)
      for (const auto& d : candidates[level][i]) dets.emplace_back(d.first, pyramid.rect_up(d.second, level));
    std::sort(dets.rbegin(), dets.rend(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& d : dets) {
      dlib::rect_detection det;
      det.detection_confidence = d.first - thresholds[i];
      det.weight_index = i;
      det.rect = d.second;
      all.push_back(det);
    }
  }
  if (filters > 1) std::sort(all.rbegin(), all.rend());

  // Greedy suppression: a candidate that overlaps one already kept is dropped.
  const dlib::test_box_overlap& overlaps = detector.get_overlap_tester();
  std::vector<dlib::rectangle> kept;
  for (const auto& det : all) {
    const bool covered = std::any_of(kept.begin(), kept.end(), [&](const dlib::rectangle& r) { return overlaps(r, det.rect); });
    if (!covered) kept.push_back(det.rect);
  }
  return kept;
}

}  // namespace xkral
