// The per-point chain and the row loop of the lens correction.
#include "engine/effects/lens/LensWarp.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>

#include "engine/camera/lens/LensMapper.h"
#include "engine/image/Sampling.h"
#include "engine/parallel/Parallel.h"

namespace xkral {
namespace {

// Treats the point as a ray (dx, dy, F) from the centre, multiplies it by the row-major 3 x 3
// matrix and scales the result back to depth F. The identity matrix gives g = 1 and leaves the
// point where it was.
void perspectiveStep(const std::array<float, 9>& M, float Cx, float Cy, float F, float& x, float& y) {
  const float dx = x - Cx, dy = y - Cy;
  const float g = float(1.0 / double((dx * M[6] + dy * M[7]) / F + M[8]));
  x = Cx + (dx * M[0] + dy * M[1] + F * M[2]) * g;
  y = Cy + (dx * M[3] + dy * M[4] + F * M[5]) * g;
}

struct AxisWeight {
  float weight;
  float position;
};

// Inline: the warp takes six per output pixel, and as a call each cost more than its work.
[[gnu::always_inline]] inline AxisWeight axisWeight(float v, int32_t size) {
  // Inside the image the weight is 1; it falls linearly to 0 over one pixel outside. With size
  // 100, -0.25 gives weight 0.75 at position 0, and 99.25 gives 0.75 at 99. A NaN fails each
  // comparison and ends at the last return, weight 0 with a valid position.
  const float last = float(size - 1);
  if (v < -1.0f) return {0.0f, 0.0f};
  if (v < 0.0f) return {v + 1.0f, 0.0f};
  if (v < last) return {1.0f, v};
  if (v < float(size)) return {1.0f - (v - last), last};
  return {0.0f, last};
}

}  // namespace

// Each step starts from the point the one before it left, and projective maps do not commute in
// general, so the order matters.
void LensWarp::applyPerspective(float& x, float& y) const {
  perspectiveStep(Mv, Cx, Cy, F, x, y);
  perspectiveStep(Mh, Cx, Cy, F, x, y);
  perspectiveStep(Mr, Cx, Cy, F, x, y);
}

// Applies the profile, or the estimated fisheye when there is no profile, and then the manual term
// k. On false, x and y hold the point before the k term; automaticZoom rejects such a scale, while
// sourcePoints ignores the result and uses that point.
bool LensWarp::applyDistortion(float& x, float& y, int channel) const {
  if (autoOn) {
    if (distortion) {
      // The profile works in coordinates moved by this offset. It comes off again after the
      // mapping, and gainAt adds the same offset for the vignetting model.
      x += offX;
      y += offY;
      // The zoom is applied before this step, so the profile maps at scale 1: that keeps
      // the automatic zoom's search and the warp on the same mapping.
      if (channel >= 0 && profileCa)
        LensMapper::mapWithModel(caModels[std::size_t(channel)], false, distortion->rotated, x, y, 1.0f);
      else
        distortion->mapPoint(x, y, 1.0f);
      x -= offX;
      y -= offY;
    } else if (estimate.strength > 0.0f) {
      fisheyeMapPoint(0.0f, 2.0f * Cy, estimate.strength, estimate.factor, 2.0f * Cx, x, y, &x, &y);
    }
  }
  if (k == 0.0f) return true;
  const float u = (x - Cx) / Cx, v = (y - Cy) / Cy;
  const float t = u * u + v * v;
  // The radius after the k term, r(1 + k r^2), stops growing where 1 + 3 k r^2 = 0, and beyond
  // that the picture would fold back. For k = -0.25 the limit on t is 1.333, so an edge midpoint
  // (t = 1) passes and a corner (t = 2) is refused.
  if (k < 0.0f && double(t) > -(1.0 / 3.0) / double(k)) return false;
  const float r = 1.0f + k * t;
  x = float(double(Cx) * (1.0 + double(u * r)));
  y = float(double(Cy) * (1.0 + double(v * r)));
  return true;
}

// Rescales the focal lengths of the profile's three channel models by focal35 / focal, for example
// 75 / 50 = 1.5, or by 1 when either is not positive. The flag is raised only after the third
// model is stored, so an early return leaves the channels on the shared mapping.
void LensWarp::useProfileCa(float focal, float focal35) {
  profileCa = false;
  if (!distortion || !distortion->hasChromaticAberration()) return;
  const float r = focal > 0.0f && focal35 > 0.0f ? focal35 / focal : 1.0f;
  if (!std::isfinite(r)) return;
  for (std::size_t c = 0; c < 3; ++c) {
    LensModelParams m = distortion->caModels[c];
    m.focalX *= r;
    m.focalY *= r;
    m.invFocalX = 1.0f / m.focalX;
    m.invFocalY = 1.0f / m.focalY;
    // A zero focal length shows up here as an infinite inverse.
    if (!std::isfinite(m.invFocalX) || !std::isfinite(m.invFocalY)) return;
    caModels[c] = m;
  }
  profileCa = true;
}

// Runs from output to source: shift, scale, perspective, distortion, then the red and blue scaling
// about the centre. Green is not scaled and serves as the reference point for the gain.
std::array<Point2f, 3> LensWarp::sourcePoints(float x, float y) const {
  x = W * shiftX + x;
  y = H * shiftY + y;
  if (scales) {
    x = zoom * xScale * (x - Cx) + Cx;
    y = zoom * yScale * (y - Cy) + Cy;
  }
  if (tilts) applyPerspective(x, y);
  std::array<Point2f, 3> p;
  if (profileCa) {
    for (int c = 0; c < 3; ++c) {
      p[std::size_t(c)] = {x, y};
      applyDistortion(p[std::size_t(c)].x, p[std::size_t(c)].y, c);
    }
  } else {
    applyDistortion(x, y, -1);
    p = {Point2f{x, y}, Point2f{x, y}, Point2f{x, y}};
  }
  if (caR != 1.0f) p[0] = {Cx + (p[0].x - Cx) * caR, Cy + (p[0].y - Cy) * caR};
  if (caB != 1.0f) p[2] = {Cx + (p[2].x - Cx) * caB, Cy + (p[2].y - Cy) * caB};
  return p;
}

float LensWarp::manualVignetteGain(Point2f p) const {
  if (!curve || curve->size() < 2) return 1.0f;
  const std::vector<float>& T = *curve;
  const int n = int(T.size());
  const float r = std::hypot(p.x - Cx, p.y - Cy), R = std::hypot(Cx, Cy);
  // The corner radius R lands on entry n - 2, leaving one more entry to interpolate with. With n =
  // 257, half the radius gives l = 127.5, the mean of entries 127 and 128. Past the corner i stays
  // at n - 2 and the line through the last two entries is continued.
  const float l = r / R * float(n - 2);
  const int i = std::min(std::max(int(l), 0), n - 2);
  const float phi = l - float(i);
  const float value = (1.0f - phi) * T[std::size_t(i)] + phi * T[std::size_t(i) + 1];
  return value != 0.0f ? 1.0f / value : 1.0f;
}

float LensWarp::gainAt(Point2f green) const {
  if (autoOn && vignetteMapper) {
    // The reciprocal of the profile's fall-off 1 + k1 s + k2 s^2 + k3 s^3 itself: its short
    // series runs far below it in the corners of wide lenses.
    const LensModelParams& m = vignetteMapper->model;
    const float X = (green.x + offX - m.centreX) * m.invFocalX;
    const float Y = (green.y + offY - m.centreY) * m.invFocalY;
    const float s = X * X + Y * Y;
    const float falloff = 1.0f + s * (m.k1 + s * (m.k2 + s * m.k3));
    // The floor caps the gain at 20. A NaN fall-off passes through max and becomes gain 1 below.
    const float gain = 1.0f / std::max(falloff, 0.05f);
    return std::isfinite(gain) ? gain : 1.0f;
  }
  if (vignette == 0.0f) return 1.0f;
  // Scales the gain's distance from 1: a curve gain of 1.5 at vignette 0.5 gives 1.25.
  return float((double(manualVignetteGain(green)) - 1.0) * double(vignette) + 1.0);
}

// Tries scales from 0 to 1.999 on three border points and takes, for each, the scale whose
// distorted point lands nearest that border point. The smallest of the three wins.
float automaticZoom(const LensWarp& warp, int32_t minOutputSide) {
  constexpr int kSteps = 2000;
  std::vector<float> scan(kSteps);
  double s = 0.0;
  for (int i = 0; i < kSteps; ++i, s += 0.001) scan[std::size_t(i)] = float(s);

  const Point2f edges[3] = {{float(int32_t(warp.W) / 2), warp.H},
                            {warp.W, warp.H},
                            {warp.W, float(int32_t(warp.H) / 2)}};
  std::vector<double> err(3 * kSteps);
  parallelFor(int64_t(err.size()), [&](int64_t idx) {
    const Point2f P = edges[idx / kSteps];
    const float si = scan[std::size_t(idx % kSteps)];
    float x = warp.Cx + (P.x - warp.Cx) * si, y = warp.Cy + (P.y - warp.Cy) * si;
    if (!warp.applyDistortion(x, y, -1)) {
      // The search below compares with a strict less-than from DBL_MAX, so a refused scale cannot
      // be chosen. An edge with no usable scale keeps 1.
      err[std::size_t(idx)] = DBL_MAX;
      return;
    }
    const double dx = double(x) - P.x, dy = double(y) - P.y;
    err[std::size_t(idx)] = dx * dx + dy * dy;
  });

  float smallest = FLT_MAX;
  for (int e = 0; e < 3; ++e) {
    float best = 1.0f;
    double bestErr = DBL_MAX;
    for (int i = 0; i < kSteps; ++i)
      if (err[std::size_t(e * kSteps + i)] < bestErr) {
        bestErr = err[std::size_t(e * kSteps + i)];
        best = scan[std::size_t(i)];
      }
    smallest = std::min(smallest, best);
  }
  const float m = float(std::max(minOutputSide, 1));
  // Shrinks the result by one part in the output side, so a side of 1000 gives a factor of 0.999.
  return (m - 1.0f) / m * smallest;
}

namespace {

// The four pixels around (x, y) and their weights, with the edge coverage.
struct Bilinear {
  // Order is top left, top right, bottom left, bottom right, and w follows it. The pointers refer
  // into the image, which must outlive this sample.
  const PixelRGB<float>* p[4];
  float w[4];
  float coverage;
  // 0 for an empty image.
  template <class Channel>
  float of(Channel channel) const {
    if (!p[0]) return 0.0f;
    return channel(*p[0]) * w[0] + channel(*p[1]) * w[1] + channel(*p[2]) * w[2] + channel(*p[3]) * w[3];
  }
};

// Null pixels for an empty image.
inline Bilinear bilinearAt(const ImageRGB& image, float x, float y) {
  if (image.width <= 0 || image.height <= 0) return {{nullptr, nullptr, nullptr, nullptr}, {0, 0, 0, 0}, 0.0f};
  const AxisWeight ax = axisWeight(x, image.width), ay = axisWeight(y, image.height);
  const int32_t x0 = int32_t(ax.position), y0 = int32_t(ay.position);
  const float a = ax.position - float(x0), b = ay.position - float(y0);
  // At the last column or row the neighbour is the pixel itself, so nothing past the image is
  // read.
  const int32_t x1 = x0 + 1 < image.width ? x0 + 1 : x0;
  const int32_t y1 = y0 + 1 < image.height ? y0 + 1 : y0;
  return {{&image.at(x0, y0), &image.at(x1, y0), &image.at(x0, y1), &image.at(x1, y1)},
          {(1 - a) * (1 - b), a * (1 - b), (1 - a) * b, a * b},
          ax.weight * ay.weight};
}

constexpr auto kRed = [](const PixelRGB<float>& p) { return p.r; };
constexpr auto kGreen = [](const PixelRGB<float>& p) { return p.g; };
constexpr auto kBlue = [](const PixelRGB<float>& p) { return p.b; };

}  // namespace

// The colour is not multiplied by the coverage; blending towards a background is left to the
// caller.
SoftSample sampleSoftEdge(const ImageRGB& image, float x, float y) {
  const Bilinear s = bilinearAt(image, x, y);
  return {{s.of(kRed), s.of(kGreen), s.of(kBlue)}, s.coverage};
}

// Returns true when no visited pixel had zero coverage, so partly covered edges alone still give
// true. After an abort the remaining pixels stay unwritten and the result speaks only for those
// reached.
bool warpRows(const LensWarp& warp, const WarpTarget& t) {
  ImageRGB& out = *t.output;
  const int32_t w = out.width, h = out.height;
  const float stepX = t.rect.width / float(w), stepY = t.rect.height / float(h);
  constexpr float kBackground = 0.2f;
  std::atomic<bool> keepMask{false};
  parallelFor(int64_t(h), [&](int64_t row) {
    const int32_t y = int32_t(row);
    PixelRGB<float>* dst = out.row(y);
    float* cov = t.coverage->row(y);
    for (int32_t x = 0; x < w; ++x) {
      if (t.abort && t.abort->load(std::memory_order_relaxed)) return;
      Point2f q{stepX * float(x) + t.rect.x, stepY * float(y) + t.rect.y};
      if (t.hasCrop) q = t.inverseCrop.apply(q);
      const std::array<Point2f, 3> p = warp.sourcePoints(q.x, q.y);
      // Each channel from its own source point: only that channel of each sample is summed.
      const Bilinear r = bilinearAt(*t.source, p[0].x * t.sourceFactorX, p[0].y * t.sourceFactorY);
      const Bilinear g = bilinearAt(*t.source, p[1].x * t.sourceFactorX, p[1].y * t.sourceFactorY);
      const Bilinear b = bilinearAt(*t.source, p[2].x * t.sourceFactorX, p[2].y * t.sourceFactorY);
      const float c = std::max({r.coverage, g.coverage, b.coverage});
      PixelRGB<float> colour{r.of(kRed), g.of(kGreen), b.of(kBlue)};
      if (c < 1.0f) {
        // A value of 1.0 at coverage 0.25 becomes 0.2 + 0.8 * 0.25 = 0.4.
        colour.r = kBackground + (colour.r - kBackground) * c;
        colour.g = kBackground + (colour.g - kBackground) * c;
        colour.b = kBackground + (colour.b - kBackground) * c;
      }
      // One gain, taken at green's source point, multiplies the three channels alike, after the
      // background blend.
      const float gain = warp.gainAt(p[1]);
      if (gain != 1.0f) {
        colour.r *= gain;
        colour.g *= gain;
        colour.b *= gain;
      }
      dst[x] = colour;
      cov[x] = c;
      if (c == 0.0f) keepMask.store(true, std::memory_order_relaxed);
    }
  });
  return !keepMask.load();
}

}  // namespace xkral
