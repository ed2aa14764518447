// Clipped green rebuilt from red and blue where the sensor saturated.
//
// Around each clipped area the known pixels tell how green relates to red + blue there; that
// relation (an offset between the two on one scale) is carried into the area ring by ring from
// its edge inwards. The analysis runs on a reduced copy; the spots it leaves (centre, radius,
// offset) are then applied at full size, mapped by the reduction factors.
#include <algorithm>
#include <cmath>
#include <atomic>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

#include "engine/filters/AreaResample.h"
#include "engine/parallel/Parallel.h"
#include "engine/raw/HighlightSpots.h"
#include "engine/raw/RawImageData.h"
#include "engine/raw/RawLargeBlocks.h"

namespace xkral {

namespace {

constexpr double kKernelFalloff = 7.38905609893065;  // e²: the weight at the radius is e^-e²

}  // namespace

const std::vector<float>& vector_mutex::kernel(int32_t radius) {
  std::lock_guard<std::mutex> lock(mutex);
  const std::size_t r = std::size_t(std::max(radius, 1));
  if (kernels.size() <= r) kernels.resize(r + 1);
  if (!kernels[r]) {
    // exp(-e² (i² + j²) / r²) = g(i) g(j): the table is kept as its one-dimensional factor,
    // which a radius of a thousand pixels does not turn into millions of floats.
    auto table = std::make_unique<std::vector<float>>(2 * r + 1);
    for (std::size_t k = 0; k < table->size(); ++k) {
      const double i = double(k) - double(r);
      (*table)[k] = float(std::exp(-kKernelFalloff * i * i / (double(r) * double(r))));
    }
    kernels[r] = std::move(table);
  }
  return *kernels[r];
}

namespace {

/** The reduced planes and their working state, all in one block: fresh memory is faulted in by
 *  the parallel loops that first write it, not by one thread zeroing vectors. */
struct Reduced {
  int32_t w = 0;
  int32_t h = 0;
  float* a = nullptr;         // red + blue
  float* b = nullptr;         // 2 x green, becomes B' as areas fill
  float* weight = nullptr;    // W
  uint8_t* mask = nullptr;    // still unknown
  int32_t* label = nullptr;
  int32_t* ring = nullptr;
  uint32_t* stamp = nullptr;
  float* accWeight = nullptr;
  float* accSum = nullptr;
  LargeBlock<unsigned char> block;
  std::size_t index(int32_t x, int32_t y) const { return std::size_t(y) * w + x; }

  Reduced(int32_t width, int32_t height) : w(width), h(height) {
    const std::size_t n = std::size_t(w) * std::size_t(h);
    // Each plane starts on a cache line of its own.
    auto bytes = [n](std::size_t size) { return (n * size + 63) / 64 * 64; };
    block = newLargeBlock<unsigned char>(8 * bytes(4) + bytes(1));
    unsigned char* p = block.get();
    auto take = [&](auto*& plane, std::size_t size) {
      plane = reinterpret_cast<std::remove_reference_t<decltype(plane)>>(p);
      p += bytes(size);
    };
    take(a, 4), take(b, 4), take(weight, 4), take(label, 4), take(ring, 4), take(stamp, 4), take(accWeight, 4),
        take(accSum, 4), take(mask, 1);
  }

  /** With a, b and mask written: the known pixels weigh 1, the rest of the state starts empty. */
  void start() {
    parallelFor(h, [&](int64_t y) {
      const std::size_t o = std::size_t(y) * std::size_t(w);
      for (int32_t x = 0; x < w; ++x) weight[o + x] = mask[o + x] ? 0.0f : 1.0f;
      std::fill_n(label + o, w, 0);
      std::fill_n(ring + o, w, 0);
      std::fill_n(stamp + o, w, 0u);
      std::fill_n(accWeight + o, w, 0.0f);
      std::fill_n(accSum + o, w, 0.0f);
    });
  }
};

struct Region {
  int32_t label;
  std::vector<int32_t> pixels;  // discovery order
};

// The pixels of the disc of centre (cx, cy) and radius r: |p - c|² <= r² inside
// [max(cx - r, 0), min(cx + r, width)) x [max(cy - r, 0), min(cy + r, height)).
template <class Visit>
void forDisc(int32_t cx, int32_t cy, int32_t r, int32_t width, int32_t height, Visit visit) {
  const int32_t x0 = std::max(cx - r, 0), x1 = std::min(cx + r, width);
  const int32_t y0 = std::max(cy - r, 0), y1 = std::min(cy + r, height);
  const int64_t r2 = int64_t(r) * r;
  for (int32_t y = y0; y < y1; ++y) {
    const int64_t dy = y - cy;
    for (int32_t x = x0; x < x1; ++x) {
      const int64_t dx = x - cx;
      if (dx * dx + dy * dy <= r2) visit(x, y);
    }
  }
}

// Regions: 4-connected marked pixels, with ring distances from their edges.
std::vector<Region> labelRegions(Reduced& z, const RawCancelFlag& cancel) {
  std::vector<Region> regions;
  const int32_t w = z.w, h = z.h;
  std::vector<int32_t> queue;
  std::vector<int32_t> edges;
  int32_t next = 1;
  const int dx[4] = {1, -1, 0, 0}, dy[4] = {0, 0, 1, -1};
  for (int32_t start = 0; start < w * h; ++start) {
    if (!z.mask[std::size_t(start)] || z.label[std::size_t(start)] != 0) continue;
    Region region{next++, {}};
    queue.clear();
    queue.push_back(start);
    z.label[std::size_t(start)] = region.label;
    edges.clear();
    for (std::size_t q = 0; q < queue.size(); ++q) {
      const int32_t i = queue[q];
      const int32_t x = i % w, y = i / w;
      bool edge = false;
      for (int k = 0; k < 4; ++k) {
        const int32_t nx = x + dx[k], ny = y + dy[k];
        if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
        const int32_t n = ny * w + nx;
        if (!z.mask[std::size_t(n)]) {
          edge = true;
        } else if (z.label[std::size_t(n)] == 0) {
          z.label[std::size_t(n)] = region.label;
          queue.push_back(n);
        }
      }
      if (edge) edges.push_back(i);
    }
    region.pixels = queue;
    // Ring distances: 1 on the edge, one more for each step inwards.
    queue.clear();
    for (const int32_t e : edges) {
      z.ring[std::size_t(e)] = 1;
      queue.push_back(e);
    }
    for (std::size_t q = 0; q < queue.size(); ++q) {
      const int32_t i = queue[q];
      const int32_t x = i % w, y = i / w;
      for (int k = 0; k < 4; ++k) {
        const int32_t nx = x + dx[k], ny = y + dy[k];
        if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
        const int32_t n = ny * w + nx;
        if (z.mask[std::size_t(n)] && z.ring[std::size_t(n)] == 0) {
          z.ring[std::size_t(n)] = z.ring[std::size_t(i)] + 1;
          queue.push_back(n);
        }
      }
    }
    regions.push_back(std::move(region));
    throwIfRawCancelled(cancel, "error");
  }
  std::stable_sort(regions.begin(), regions.end(),
                   [](const Region& l, const Region& r) { return l.pixels.size() > r.pixels.size(); });
  return regions;
}

// One pass over the hole that holds start: spots along its edge, then the pixels they reach
// become known. False when nothing could be filled.
bool fillPass(Reduced& z, const Region& region, int32_t start, uint32_t stamp, vector_mutex& kernels,
              std::vector<HighlightSpot>& spots, const RawCancelFlag& cancel) {
  const int32_t w = z.w, h = z.h;
  // The hole's edge: masked pixels of this region with an unmasked 8-neighbour.
  std::vector<int32_t> queue{start};
  std::vector<int32_t> edges;
  z.stamp[std::size_t(start)] = stamp;
  int32_t left = start % w, right = left, top = start / w, bottom = top;
  for (std::size_t q = 0; q < queue.size(); ++q) {
    const int32_t i = queue[q];
    const int32_t x = i % w, y = i / w;
    bool edge = false;
    for (int32_t ny = std::max(y - 1, 0); ny <= std::min(y + 1, h - 1); ++ny)
      for (int32_t nx = std::max(x - 1, 0); nx <= std::min(x + 1, w - 1); ++nx) {
        const int32_t n = ny * w + nx;
        if (n == i) continue;
        if (!z.mask[std::size_t(n)]) {
          edge = true;
        } else if (z.stamp[std::size_t(n)] != stamp && z.label[std::size_t(n)] == region.label) {
          z.stamp[std::size_t(n)] = stamp;
          queue.push_back(n);
        }
      }
    if (edge) {
      edges.push_back(i);
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  if (edges.empty()) return false;

  const int32_t base = std::max(std::max(right - left + 1, bottom - top + 1) / 64, 4);
  const int32_t maxRadius = std::max(w / 4, 1);
  std::vector<HighlightSpot> pass;
  std::vector<uint8_t> alive(edges.size(), 1);
  for (std::size_t e = 0; e < edges.size(); ++e) {
    if (!alive[e]) continue;
    const int32_t c = edges[e];
    const int32_t cx = c % w, cy = c / w;
    const int32_t d = z.ring[std::size_t(c)];
    const int32_t radius = std::min(maxRadius, d * d / 2 + base);
    const int32_t label = z.label[std::size_t(c)];
    double sa = 0, sb = 0, s = 0;
    forDisc(cx, cy, radius, w, h, [&](int32_t x, int32_t y) {
      const std::size_t p = z.index(x, y);
      if (z.mask[p]) return;
      const int32_t l = z.label[p];
      if (l != label && l != 0) return;
      const double k = double(z.a[p]) * z.weight[p];
      if (!(k > 0)) return;
      sa += double(z.a[p]) * z.a[p] * k;
      sb += double(z.b[p]) * z.b[p] * k;
      s += k;
    });
    if (s > 1.17549435e-38) pass.push_back({cx, cy, radius, float(std::sqrt(sb / s) - std::sqrt(sa / s))});
    const int64_t r2 = int64_t(radius) * radius;
    for (std::size_t o = e; o < edges.size(); ++o) {
      if (!alive[o]) continue;
      const int64_t ex = edges[o] % w - cx, ey = edges[o] / w - cy;
      if (ex * ex + ey * ey < r2) alive[o] = 0;
    }
  }
  throwIfRawCancelled(cancel, "error");

  std::vector<int32_t> touched;
  for (const HighlightSpot& spot : pass) {
    spots.push_back(spot);
    const int32_t label = z.label[z.index(spot.x, spot.y)];
    const std::vector<float>& g = kernels.kernel(spot.radius);
    std::lock_guard<std::mutex> lock(kernels.mutex);
    forDisc(spot.x, spot.y, spot.radius, w, h, [&](int32_t x, int32_t y) {
      const std::size_t p = z.index(x, y);
      if (!z.mask[p]) return;
      const int32_t l = z.label[p];
      if (l != label && l != 0) return;
      const float k = g[std::size_t(x - spot.x + spot.radius)] * g[std::size_t(y - spot.y + spot.radius)];
      if (z.accWeight[p] == 0) touched.push_back(int32_t(p));
      z.accWeight[p] += k;
      z.accSum[p] += k * (z.a[p] + spot.offset);
    });
    throwIfRawCancelled(cancel, "error");
  }
  bool filled = false;
  for (const int32_t t : touched) {
    const std::size_t p = std::size_t(t);
    if (!(z.accWeight[p] > 0)) continue;
    z.weight[p] = z.accWeight[p];
    z.b[p] = z.accSum[p] / z.accWeight[p];
    z.mask[p] = 0;
    filled = true;
  }
  return filled;
}

// The search on planes made and started.
std::vector<HighlightSpot> searchSpots(Reduced& z, vector_mutex& kernels, const RawCancelFlag& cancel) {
  std::vector<HighlightSpot> spots;
  const std::vector<Region> regions = labelRegions(z, cancel);
  uint32_t stamp = 0;
  for (const Region& region : regions) {
    for (const int32_t start : region.pixels) {
      if (!z.mask[std::size_t(start)]) continue;
      // A hole whose surroundings give no spot cannot be filled: the region is left as it is.
      if (!fillPass(z, region, start, ++stamp, kernels, spots, cancel)) break;
    }
  }
  return spots;
}

}  // namespace

std::vector<HighlightSpot> findHighlightSpots(std::vector<float> a, std::vector<float> b,
                                              std::vector<uint8_t> marked, int32_t width, int32_t height,
                                              vector_mutex& kernels, const RawCancelFlag& cancel) {
  const std::size_t n = std::size_t(std::max(width, 0)) * std::size_t(std::max(height, 0));
  if (n == 0 || a.size() != n || b.size() != n || marked.size() != n) return {};
  Reduced z(width, height);
  std::copy(a.begin(), a.end(), z.a);
  std::copy(b.begin(), b.end(), z.b);
  std::copy(marked.begin(), marked.end(), z.mask);
  z.start();
  return searchSpots(z, kernels, cancel);
}

void applyHighlightSpots(const std::vector<HighlightSpot>& spots, int32_t reducedWidth, int32_t reducedHeight,
                         PixelRGB<float>* pixels, const uint8_t* mask, int32_t width, int32_t height,
                         vector_mutex& kernels, const RawCancelFlag& cancel) {
  if (width <= 0 || height <= 0 || reducedWidth <= 0 || reducedHeight <= 0) return;
  // The spots were found on the reduced planes: centre and radius go back to full size.
  const double fx = double(width) / reducedWidth, fy = double(height) / reducedHeight;
  struct Placed {
    int32_t x, y, r;
    float offset;
    float strength;  // r² of the radius found: the spot's weight against the pixel's own green
    const std::vector<float>* kernel;
  };
  std::vector<Placed> placed;
  placed.reserve(spots.size());
  for (const HighlightSpot& s : spots) {
    const int32_t r = std::max(int32_t(std::lround(s.radius * fx)), 1);
    placed.push_back({int32_t((s.x + 0.5) * fx), int32_t((s.y + 0.5) * fy), r, s.offset,
                      float(s.radius) * float(s.radius), &kernels.kernel(r)});
  }
  // Spots by bands of rows, in list order, so each row sums its spots in the order they came.
  constexpr int32_t kBand = 32;
  const int32_t bands = (height + kBand - 1) / kBand;
  std::vector<std::vector<int32_t>> byBand(static_cast<std::size_t>(bands));
  for (std::size_t i = 0; i < placed.size(); ++i) {
    const Placed& p = placed[i];
    const int32_t y0 = std::max(p.y - p.r, 0), y1 = std::min(p.y + p.r, height);
    for (int32_t band = y0 / kBand; band < bands && band * kBand < y1; ++band)
      byBand[std::size_t(band)].push_back(int32_t(i));
  }
  throwIfRawCancelled(cancel, "error");
  parallelFor(height, [&](int64_t row) {
    const int32_t y = int32_t(row);
    const std::vector<int32_t>& list = byBand[std::size_t(y / kBand)];
    PixelRGB<float>* line = pixels + std::size_t(y) * width;
    if (!list.empty()) {
      std::vector<float> weight(std::size_t(width), 0.0f), sum(std::size_t(width), 0.0f);
      for (const int32_t i : list) {
        const Placed& p = placed[std::size_t(i)];
        if (y < p.y - p.r || y >= p.y + p.r) continue;
        const int64_t dy = y - p.y;
        const int64_t room = int64_t(p.r) * p.r - dy * dy;
        int64_t reach = int64_t(std::sqrt(double(room)));
        while (reach * reach > room) --reach;
        while ((reach + 1) * (reach + 1) <= room) ++reach;
        const int64_t x0 = std::max<int64_t>(p.x - reach, 0);
        const int64_t x1 = std::min<int64_t>({p.x + reach + 1, int64_t(p.x) + p.r, int64_t(width)});
        const std::vector<float>& g = *p.kernel;
        const float scale = p.strength * g[std::size_t(dy + p.r)];
        for (int64_t x = x0; x < x1; ++x) {
          const float k = scale * g[std::size_t(x - p.x + p.r)];
          weight[std::size_t(x)] += k;
          sum[std::size_t(x)] += k * (p.offset + line[x].r + line[x].b);
        }
      }
      const uint8_t* marks = mask + std::size_t(y) * width;
      for (int32_t x = 0; x < width; ++x) {
        const float w = weight[std::size_t(x)];
        // Green the sensor measured, away from clipped green, stays as measured.
        if (!(w > 0) || !(marks[x] & 2)) continue;
        // The pixel's own green counts with weight 1, so green follows the spots where they
        // weigh much and stays near its own value at their rims. A clipped green is the least
        // its light can have been: an estimate only ever raises it. (No fixed brightness gate:
        // green clips at its multiplier, which under warm light lies far below 0.5.)
        const float b = 2.0f * line[x].g;
        const float e = (b + sum[std::size_t(x)]) / (w + 1.0f);
        if (e > b) line[x].g = e * 0.5f;
      }
    }
    throwIfRawCancelled(cancel);
  });
}

void RawImageData::reconstructHighlights(PixelRGB<float>* pixels, const uint8_t* mask, int32_t w, int32_t h) const {
  if (!pixels || !mask || w <= 0 || h <= 0) return;
  // Marked: bit 1 of the mask, green clipped at the pixel or within three pixels.
  auto marked = [mask](std::size_t i) { return uint8_t((mask[i] >> 1) & 1); };
  std::atomic<bool> any{false}, all{true};
  parallelFor(h, [&](int64_t y) {
    bool rowAny = false, rowAll = true;
    for (int32_t x = 0; x < w; ++x) {
      const bool m = marked(std::size_t(y) * w + std::size_t(x)) != 0;
      rowAny = rowAny || m;
      rowAll = rowAll && m;
    }
    if (rowAny) any = true;
    if (!rowAll) all = false;
  });
  // Nothing clipped leaves green as it is; everything clipped leaves nothing to learn from.
  if (!any || all) return;

  vector_mutex kernels;
  const int32_t reducedWidth = std::max(w / 4, 512);
  const int32_t reducedHeight = std::max(int32_t(int64_t(reducedWidth) * h / w), 1);
  std::vector<HighlightSpot> spots;
  {
    Reduced z(reducedWidth, reducedHeight);
    {
      // A and B on one scale: red + blue, and twice green, made a few source rows at a time
      // just before the downsample reads them instead of as full-size planes.
      const AreaResampleRows toA(0.f, float(h), reducedHeight, reducedWidth, 0.f, float(w), w, h,
                                 StridedPlane{nullptr, w}, StridedPlane{z.a, reducedWidth});
      const AreaResampleRows toB(0.f, float(h), reducedHeight, reducedWidth, 0.f, float(w), w, h,
                                 StridedPlane{nullptr, w}, StridedPlane{z.b, reducedWidth});
      parallelForRange(reducedHeight, [&](int64_t begin, int64_t end) {
        constexpr int64_t kBatch = 2;  // output rows a strip serves: its rows stay in cache
        std::vector<float> strip;
        for (int64_t r0 = begin; r0 < end; r0 += kBatch) {
          const int64_t r1 = std::min(r0 + kBatch, end);
          int32_t first = h, last = 0;
          for (int64_t r = r0; r < r1; ++r) {
            int32_t f = 0, e = 0;
            toA.sourceRows(r, f, e);
            if (f < e) first = std::min(first, f), last = std::max(last, e);
          }
          const int32_t rows = std::max(last - first, 0);
          strip.resize(std::max(strip.size(), 2 * std::size_t(rows) * std::size_t(w)));
          float* const a = strip.data();
          float* const b = a + std::size_t(rows) * w;
          for (int32_t j = 0; j < rows; ++j) {
            const PixelRGB<float>* p = pixels + std::size_t(first + j) * w;
            float* oa = a + std::size_t(j) * w;
            float* ob = b + std::size_t(j) * w;
            for (int32_t x = 0; x < w; ++x) {
              oa[x] = p[x].r + p[x].b;
              ob[x] = 2.0f * p[x].g;
            }
          }
          for (int64_t r = r0; r < r1; ++r) {
            toA(r, a, first, w);
            toB(r, b, first, w);
          }
          throwIfRawCancelled(cancelFlag);
        }
      });
    }
    parallelFor(reducedHeight, [&](int64_t y) {
      const std::size_t sy = std::size_t(y * h / reducedHeight);
      for (int32_t x = 0; x < reducedWidth; ++x)
        z.mask[std::size_t(y) * reducedWidth + x] = marked(sy * w + std::size_t(int64_t(x) * w / reducedWidth));
    });
    z.start();
    spots = searchSpots(z, kernels, cancelFlag);
  }
  applyHighlightSpots(spots, reducedWidth, reducedHeight, pixels, mask, w, h, kernels, cancelFlag);
}

}  // namespace xkral
