#pragma once
// The highlight spot search as it ran before its planes and regions went parallel: one thread,
// regions one after another. The reference the search must match bit for bit.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "engine/filters/AreaResample.h"
#include "engine/raw/HighlightSpots.h"

namespace xkral {
namespace referencehighlights {

/** The reduced planes and their working state. */
struct Reduced {
  int32_t w = 0;
  int32_t h = 0;
  std::vector<float> a;       // red + blue
  std::vector<float> b;       // 2 x green, becomes B' as areas fill
  std::vector<float> weight;  // W
  std::vector<uint8_t> mask;  // still unknown
  std::vector<int32_t> label;
  std::vector<int32_t> ring;
  std::vector<uint32_t> stamp;
  std::vector<float> accWeight;
  std::vector<float> accSum;
  std::size_t index(int32_t x, int32_t y) const { return std::size_t(y) * w + x; }
};

struct Region {
  int32_t label;
  std::vector<int32_t> pixels;  // discovery order
};

// The pixels of the disc of centre (cx, cy) and radius r: |p - c|² <= r² inside
// [max(cx - r, 0), min(cx + r, width)) x [max(cy - r, 0), min(cy + r, height)).
template <class Visit>
inline void forDisc(int32_t cx, int32_t cy, int32_t r, int32_t width, int32_t height, Visit visit) {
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
inline std::vector<Region> labelRegions(Reduced& z, const RawCancelFlag& cancel) {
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
inline bool fillPass(Reduced& z, const Region& region, int32_t start, uint32_t stamp, vector_mutex& kernels,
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

inline std::vector<HighlightSpot> findHighlightSpots(std::vector<float> a, std::vector<float> b,
                                              std::vector<uint8_t> marked, int32_t width, int32_t height,
                                              vector_mutex& kernels, const RawCancelFlag& cancel) {
  std::vector<HighlightSpot> spots;
  const std::size_t n = std::size_t(std::max(width, 0)) * std::size_t(std::max(height, 0));
  if (n == 0 || a.size() != n || b.size() != n || marked.size() != n) return spots;
  Reduced z;
  z.w = width;
  z.h = height;
  z.a = std::move(a);
  z.b = std::move(b);
  z.mask = std::move(marked);
  z.weight.resize(n);
  for (std::size_t i = 0; i < n; ++i) z.weight[i] = z.mask[i] ? 0.0f : 1.0f;
  z.label.assign(n, 0);
  z.ring.assign(n, 0);
  z.stamp.assign(n, 0);
  z.accWeight.assign(n, 0.0f);
  z.accSum.assign(n, 0.0f);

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

// The whole reconstruction: reduced planes made serially, the reference search, and the
// engine's own application of the spots.
inline void reconstructHighlights(PixelRGB<float>* pixels, const uint8_t* mask, int32_t w, int32_t h,
                                  const RawCancelFlag& cancel) {
  const std::size_t n = std::size_t(w) * std::size_t(h);
  bool any = false, all = true;
  for (std::size_t i = 0; i < n; ++i) {
    any = any || (mask[i] & 2);
    all = all && (mask[i] & 2);
  }
  if (!any || all) return;
  std::vector<float> plane(n);
  const int32_t rw = std::max(w / 4, 512);
  const int32_t rh = std::max(int32_t(int64_t(rw) * h / w), 1);
  for (std::size_t i = 0; i < n; ++i) plane[i] = pixels[i].r + pixels[i].b;
  std::vector<float> a = downsampleAreaPlane(plane.data(), w, h, rw, rh);
  for (std::size_t i = 0; i < n; ++i) plane[i] = 2.0f * pixels[i].g;
  std::vector<float> b = downsampleAreaPlane(plane.data(), w, h, rw, rh);
  std::vector<uint8_t> marks(std::size_t(rw) * std::size_t(rh));
  for (int32_t y = 0; y < rh; ++y) {
    const std::size_t sy = std::size_t(int64_t(y) * h / rh);
    for (int32_t x = 0; x < rw; ++x)
      marks[std::size_t(y) * rw + x] = uint8_t((mask[sy * w + std::size_t(int64_t(x) * w / rw)] >> 1) & 1);
  }
  vector_mutex kernels;
  const std::vector<HighlightSpot> spots = referencehighlights::findHighlightSpots(std::move(a), std::move(b), std::move(marks), rw, rh,
                                                                                 kernels, cancel);
  applyHighlightSpots(spots, rw, rh, pixels, mask, w, h, kernels, cancel);
}

}  // namespace referencehighlights
}  // namespace xkral
