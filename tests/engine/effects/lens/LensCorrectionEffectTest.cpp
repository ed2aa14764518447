// The lens correction on synthetic photos whose distortion, vignetting and lateral chromatic
// aberration come from known lens models: lines come back straight, a flat field flat,
// colour fringes aligned, and the automatic zoom leaves no empty border.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

#include "../EffectTestSupport.h"
#include "engine/camera/lens/LensMapper.h"
#include "engine/camera/metadata/ImageMetadata.h"
#include "engine/effects/EffectRegistry.h"
#include "engine/effects/LensCorrectionEffect.h"
#include "engine/effects/lens/DistortionEstimate.h"
#include "engine/effects/lens/LensWarp.h"
#include "engine/image/Image.h"
#include "engine/image/ImageSource.h"
#include "engine/camera/metadata/RawFutures.h"

using namespace xkral;
using effecttest::makePicture;

namespace {

constexpr int32_t kW = 480, kH = 320;

LensModelParams radial(float k1, float k2 = 0.0f) {
  LensModelParams m;
  m.fx = m.fy = 0.6f;
  m.k1 = k1;
  m.k2 = k2;
  return m;
}

/** A profile with one record at 50 mm: distortion, the three CA models and vignetting. */
std::shared_ptr<LensProfile> profile(const LensModelParams& distortion, std::array<LensModelParams, 3> ca,
                                     const LensModelParams& vignette) {
  auto p = std::make_shared<LensProfile>();
  auto r = std::make_shared<LensPersModel>();
  r->focalLength = 50.0f;
  r->aperture = 4.0f;
  r->distortion = distortion;
  r->ca = ca;
  r->vignette = vignette;
  p->records.push_back(r);
  return p;
}

struct Lens {
  std::shared_ptr<const LensMapper> distortion, vignette;
};

Lens lensOf(const std::shared_ptr<LensProfile>& p, float focus = 2.0f, float focal35 = 50.0f) {
  return {std::make_shared<LensMapper>(p, 50.0f, focal35, focus, 4.0f, false, kW, kH, 0, 0),
          std::make_shared<LensMapper>(p, 50.0f, focal35, focus, 4.0f, true, kW, kH, 0, 0)};
}

/** The captured position of corrected point (x, y) through a model, and back by fixed-point
 *  iteration: the picture a lens with that model would take. */
Point2f inverseMap(const LensModelParams& m, float cx, float cy) {
  float ux = cx, uy = cy;
  for (int i = 0; i < 60; ++i) {
    float x = ux, y = uy;
    LensMapper::mapWithModel(m, false, false, x, y, 1.0f);
    ux += cx - x;
    uy += cy - y;
  }
  return {ux, uy};
}

/** Vertical lines of Gaussian profile every 40 pixels, in corrected space. */
float lines(float x) {
  const float d = std::remainder(x - 20.0f, 40.0f);
  return std::exp(-d * d / (2.0f * 1.6f * 1.6f));
}

std::shared_ptr<Effect> makeEffect(const ImageRGBPtr& captured, const Lens& lens, bool automatic,
                                   float focal35 = 50.0f) {
  auto meta = std::make_shared<ImageMetadata>();
  meta->focalLength = 50.0f;
  meta->focalLength35mm = focal35;
  meta->distortionMapper = lens.distortion;
  meta->vignetteMapper = lens.vignette;
  meta->imageWidth = kW;
  meta->imageHeight = kH;
  auto e = EffectRegistry::instance().createEffect("KRALLensCorrectionEffect");
  e->setSource(std::make_shared<EffectParametersContext>(
      EffectParametersContext{std::make_shared<Image>(std::make_shared<ImageSource>(captured, meta))}));
  if (automatic) e->setParameterValue("AutoLensCorrectionOn", 100.0f);
  return e;
}

ImageRGBPtr render(Effect& e, const ImageRGBPtr& captured) {
  EffectRenderRecord r = effecttest::makeRecord(captured);
  r.imageSource = e.getSource()->image;
  EXPECT_TRUE(e.run(r));
  return r.output;
}

/** Centroid of a channel across a line near column x0 of row y (window of +-8 pixels). */
float centroidX(const ImageRGB& img, int32_t y, float x0, int channel) {
  double sum = 0, weight = 0;
  for (int32_t x = int32_t(x0) - 8; x <= int32_t(x0) + 8; ++x) {
    if (x < 0 || x >= img.width) continue;
    const PixelRGB<float>& p = img.at(x, y);
    const float v = channel == 0 ? p.r : channel == 1 ? p.g : p.b;
    sum += double(v) * x;
    weight += v;
  }
  return weight > 0 ? float(sum / weight) : x0;
}

/** Largest distance of a vertical line's centroids (rows 20 to h - 20) from their straight
 *  least-squares fit x = a + b y. */
float straightness(const ImageRGB& img, float x0, int channel) {
  std::vector<std::pair<float, float>> pts;
  for (int32_t y = 20; y < img.height - 20; y += 4) pts.push_back({float(y), centroidX(img, y, x0, channel)});
  double sy = 0, sx = 0, syy = 0, sxy = 0;
  for (auto [y, x] : pts) {
    sy += y;
    sx += x;
    syy += y * y;
    sxy += x * y;
  }
  const double n = double(pts.size());
  const double b = (n * sxy - sy * sx) / (n * syy - sy * sy), a = (sx - b * sy) / n;
  float worst = 0;
  for (auto [y, x] : pts) worst = std::max(worst, float(std::fabs(x - (a + b * y))));
  return worst;
}

}  // namespace

TEST(LensWarpPieces, SoftEdgeAndIdentityZoom) {
  const auto img = makePicture(4, 3, [](int32_t x, int32_t y) { return PixelRGB<float>{float(x), float(y), 1.0f}; });
  struct Case {
    float x, y, coverage, red;
  };
  for (const Case& c : {Case{1.5f, 1.0f, 1.0f, 1.5f}, Case{3.5f, 1.0f, 0.5f, 3.0f}, Case{-0.25f, 1.0f, 0.75f, 0.0f},
                        Case{4.5f, 1.0f, 0.0f, 3.0f}, Case{1.0f, -2.0f, 0.0f, 1.0f}}) {
    const SoftSample s = sampleSoftEdge(*img, c.x, c.y);
    EXPECT_FLOAT_EQ(s.coverage, c.coverage) << c.x << "," << c.y;
    EXPECT_FLOAT_EQ(s.colour.r, c.red) << c.x << "," << c.y;
  }
  // Without any distortion the scan finds 1 for every edge point.
  LensWarp identity;
  identity.W = 600.0f;
  identity.H = 400.0f;
  identity.Cx = 300.0f;
  identity.Cy = 200.0f;
  identity.autoOn = true;
  EXPECT_FLOAT_EQ(automaticZoom(identity, 400), 399.0f / 400.0f);
}

TEST(LensCorrectionEffect, OffChangesNothing) {
  const auto picture = effecttest::makeNoise(kW, kH);
  const Lens lens = lensOf(profile(radial(-0.08f), {}, radial(-0.3f)));
  auto e = makeEffect(picture, lens, false);
  const auto out = render(*e, picture);
  for (int64_t i = 0; i < picture->pixelCount(); ++i) {
    ASSERT_EQ(out->data[i].r, picture->data[i].r);
    ASSERT_EQ(out->data[i].b, picture->data[i].b);
  }
  EXPECT_FALSE(e->publishedMask());  // every pixel found data
}

// The image layer shares the picture instead of running a correction that would keep it:
// the check must answer yes exactly when a run gives back every input pixel, all covered.
TEST(LensCorrectionEffect, KeepsThePictureExactlyWhenARunWouldCopyIt) {
  const auto picture = effecttest::makeNoise(kW, kH);
  const Lens corrects = lensOf(profile(radial(-0.08f), {}, LensModelParams{}));
  const Lens vignettes = lensOf(profile(LensModelParams{}, {}, radial(-0.3f)));
  const struct {
    const char* name;
    Lens lens;
    bool automatic;
    const char* parameter;
    float value;
    bool keeps;
  } cases[] = {
      {"off", corrects, false, nullptr, 0, true},
      {"automatic without a profile", Lens{}, true, nullptr, 0, true},
      {"automatic with a distorting profile", corrects, true, nullptr, 0, false},
      {"automatic with a vignetting profile", vignettes, true, nullptr, 0, false},
      {"manual distortion", Lens{}, true, "Distortion", 10, false},
      {"vignette", Lens{}, false, "Vignette", 50, false},
      {"shift", Lens{}, false, "OffsetX", 3, false},
      {"rotation", Lens{}, false, "Rotate", 2, false},
      {"tilt", Lens{}, false, "Vertical", 3, false},
      {"scale", Lens{}, false, "Scale", 5, false},
      {"aspect", Lens{}, false, "Aspect", 5, false},
      {"red fringe", Lens{}, false, "ChromaticAberrationR", 10, false},
      {"blue fringe", Lens{}, false, "ChromaticAberrationB", -10, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = makeEffect(picture, c.lens, c.automatic);
    if (c.parameter) e->setParameterValue(c.parameter, c.value);
    EffectRenderRecord probe = effecttest::makeRecord(picture);
    probe.imageSource = e->getSource()->image;
    probe.output.reset();
    EXPECT_EQ(lensCorrectionKeepsPicture(e, probe), c.keeps);
    const auto out = render(*e, picture);
    bool same = !e->publishedMask();
    for (int64_t i = 0; same && i < picture->pixelCount(); ++i)
      same = std::memcmp(&out->data[i], &picture->data[i], sizeof(PixelRGB<float>)) == 0;
    EXPECT_EQ(same, c.keeps);
  }
  // A render of part of the photo, or at another size, samples it: never kept.
  auto e = makeEffect(picture, Lens{}, true);
  EffectRenderRecord part = effecttest::makeRecord(effecttest::makeNoise(kW / 2, kH / 2));
  part.imageSource = e->getSource()->image;
  EXPECT_FALSE(lensCorrectionKeepsPicture(e, part));
  part.region = _Rect_int{0, 0, kW / 2, kH / 2};
  EXPECT_FALSE(lensCorrectionKeepsPicture(e, part));
  // An estimate that fails is left to the run, which keeps the picture uncorrected.
  setDistortionEstimateReader([](const ImageMetadata&, DistortionEstimate&) -> bool { throw std::runtime_error("x"); });
  EffectRenderRecord whole = effecttest::makeRecord(picture);
  whole.imageSource = e->getSource()->image;
  EXPECT_FALSE(lensCorrectionKeepsPicture(e, whole));
  setDistortionEstimateReader(nullptr);
  EXPECT_TRUE(lensCorrectionKeepsPicture(e, whole));
  // Nor by another effect.
  EXPECT_FALSE(lensCorrectionKeepsPicture(EffectRegistry::instance().createEffect("KRALSaturationEffect"),
                                          effecttest::makeRecord(picture)));
}

TEST(LensCorrectionEffect, DistortedGridComesBackStraight) {
  const LensModelParams barrel = radial(-0.12f, 0.02f);
  const Lens lens = lensOf(profile(barrel, {}, LensModelParams{}));
  const LensMapper& m = *lens.distortion;
  const auto captured = makePicture(kW, kH, [&](int32_t x, int32_t y) {
    const Point2f u = inverseMap(m.model, float(x), float(y));
    const float v = lines(u.x);
    return PixelRGB<float>{v, v, v};
  });
  // Uncorrected, the outer lines bow by pixels.
  EXPECT_GT(straightness(*captured, 21.0f, 1), 2.0f);

  auto e = makeEffect(captured, lens, true);
  const auto out = render(*e, captured);
  for (float x0 : {60.0f, 140.0f, 240.0f, 340.0f, 420.0f}) {
    // The line nearest x0 after the zoom.
    const float c = centroidX(*out, kH / 2, x0, 1);
    EXPECT_LT(straightness(*out, c, 1), 0.5f) << "line at " << c;
  }
  EXPECT_FALSE(e->publishedMask());
}

TEST(LensCorrectionEffect, VignettedFlatFieldComesBackFlat) {
  const LensModelParams vig = [] {
    LensModelParams v = radial(-0.3f, 0.05f);
    v.fx = v.fy = 0.6f;
    return v;
  }();
  const Lens lens = lensOf(profile(LensModelParams{}, {}, vig));
  const LensModelParams& vm = lens.vignette->model;
  const auto captured = makePicture(kW, kH, [&](int32_t x, int32_t y) {
    const float X = (float(x) - vm.centreX) * vm.invFocalX, Y = (float(y) - vm.centreY) * vm.invFocalY;
    const float s = X * X + Y * Y;
    const float v = 0.5f * (1.0f + vig.k1 * s + vig.k2 * s * s);
    return PixelRGB<float>{v, v, v};
  });
  auto e = makeEffect(captured, lens, true);
  const auto out = render(*e, captured);
  float worst = 0;
  for (int64_t i = 0; i < out->pixelCount(); ++i) worst = std::max(worst, std::fabs(out->data[i].g / 0.5f - 1.0f));
  EXPECT_LT(worst, 0.01f);
  EXPECT_GT(captured->at(0, 0).g, 0.0f);
  EXPECT_LT(captured->at(0, 0).g / 0.5f, 0.8f);  // the corners were clearly darker
}

TEST(LensCorrectionEffect, LateralColourFringesRealign) {
  const LensModelParams green = radial(0.02f);
  const LensModelParams red = radial(0.02f + 0.006f);
  const LensModelParams blue = radial(0.02f - 0.005f);
  const Lens lens = lensOf(profile(green, {red, green, blue}, LensModelParams{}));
  ASSERT_TRUE(lens.distortion->hasChromaticAberration());
  const LensMapper& m = *lens.distortion;
  const auto captured = makePicture(kW, kH, [&](int32_t x, int32_t y) {
    PixelRGB<float> p;
    for (int c = 0; c < 3; ++c) {
      const Point2f u = inverseMap(m.caModels[std::size_t(c)], float(x), float(y));
      (c == 0 ? p.r : c == 1 ? p.g : p.b) = lines(u.x);
    }
    return p;
  });
  const auto fringe = [](const ImageRGB& img, float x0) {
    float worst = 0;
    for (int32_t y = 20; y < img.height - 20; y += 10) {
      const float g = centroidX(img, y, centroidX(img, y, x0, 1), 1);
      worst = std::max({worst, std::fabs(centroidX(img, y, g, 0) - g), std::fabs(centroidX(img, y, g, 2) - g)});
    }
    return worst;
  };
  EXPECT_GT(fringe(*captured, 20.0f), 1.0f);  // red and blue clearly apart at the edge

  auto e = makeEffect(captured, lens, true);
  const auto out = render(*e, captured);
  for (float x0 : {20.0f, 60.0f, 100.0f, 380.0f, 420.0f, 460.0f}) EXPECT_LT(fringe(*out, centroidX(*out, kH / 2, x0, 1)), 0.5f) << x0;
}

TEST(LensCorrectionEffect, AutomaticZoomLeavesNoEmptyBorder) {
  struct Case {
    const char* name;
    LensModelParams model;  // profile distortion (automatic)
    float manual;           // "Distortion"
  };
  const auto captured = effecttest::makeFlat(kW, kH, PixelRGB<float>{0.9f, 0.9f, 0.9f});
  for (const Case& c : {Case{"pincushion profile", radial(0.06f), 0.0f}, Case{"manual barrel", LensModelParams{}, -100.0f},
                        Case{"manual pincushion", LensModelParams{}, 100.0f}}) {
    SCOPED_TRACE(c.name);
    auto e = makeEffect(captured, lensOf(profile(c.model, {}, LensModelParams{})), true);
    e->setParameterValue("Distortion", c.manual);
    const auto out = render(*e, captured);
    EXPECT_FALSE(e->publishedMask());
    float darkest = 1.0f;
    for (int64_t i = 0; i < out->pixelCount(); ++i) darkest = std::min(darkest, out->data[i].g);
    EXPECT_GT(darkest, 0.55f);  // grey 0.2 shows through at most a little at the very edge
  }
}

TEST(LensCorrectionEffect, AFailureLeavesThePictureUncorrected) {
  const auto picture = effecttest::makeNoise(kW, kH);
  setDistortionEstimateReader([](const ImageMetadata&, DistortionEstimate&) -> bool { throw std::runtime_error("x"); });
  auto e = makeEffect(picture, Lens{}, true);
  e->setParameterValue("Distortion", 60.0f);
  const auto out = render(*e, picture);
  setDistortionEstimateReader(nullptr);
  for (int64_t i = 0; i < picture->pixelCount(); ++i) ASSERT_EQ(out->data[i].g, picture->data[i].g);
  EXPECT_FALSE(e->publishedMask());
}

// A profile corrects only with a model it can use; one without leaves the geometry to the
// opening's estimate, as no profile does.
TEST(LensCorrectionEffect, ProfilesCorrectOnlyWithAModel) {
  const struct {
    const char* name;
    std::shared_ptr<LensProfile> profile;
    float focus;
    bool corrects;
  } cases[] = {
      {"radial distortion", profile(radial(-0.1f), {}, LensModelParams{}), 0.0f, true},
      {"colour models only", profile(LensModelParams{}, {radial(-0.011f), radial(-0.01f), radial(-0.009f)}, LensModelParams{}),
       2.0f, true},
      {"no usable model", profile(LensModelParams{}, {}, LensModelParams{}), 2.0f, false},
  };
  for (const auto& c : cases) EXPECT_EQ(lensOf(c.profile, c.focus).distortion->corrects(), c.corrects) << c.name;
}

TEST(LensCorrectionEffect, TheOpeningsEstimateIsUsedWithoutAProfileThatCorrects) {
  const auto picture = effecttest::makeNoise(kW, kH);
  std::promise<DetectedDistortion> estimate;
  estimate.set_value(DetectedDistortion{0.3f, 0.95f});
  const auto future = std::make_shared<SharedFuture<DetectedDistortion>>(estimate.get_future().share());
  ImageRGBPtr first;
  for (const Lens& lens : {Lens{}, lensOf(profile(LensModelParams{}, {}, LensModelParams{}))}) {
    SCOPED_TRACE(lens.distortion ? "a profile without a model" : "no profile");
    auto e = makeEffect(picture, lens, true);
    auto meta = std::const_pointer_cast<ImageMetadata>(e->getSource()->image->metadata());
    meta->autoDistortion = future;
    const auto out = render(*e, picture);
    double moved = 0;
    for (int64_t i = 0; i < picture->pixelCount(); ++i) moved += std::fabs(out->data[i].g - picture->data[i].g);
    EXPECT_GT(moved / double(picture->pixelCount()), 0.05);
    EXPECT_NEAR(out->at(kW / 2, kH / 2).g, picture->at(kW / 2, kH / 2).g, 1e-4f);  // the centre stays
    EXPECT_FALSE(e->publishedMask());
    if (!first) first = out;
    for (int64_t i = 0; i < picture->pixelCount(); ++i) ASSERT_EQ(out->data[i].g, first->data[i].g);
  }
}

TEST(LensCorrectionEffect, ColourModelsKeepTheDistortionOnACroppedSensor) {
  // Green through the CA models must land where the distortion model alone puts it, also
  // when the camera's sensor is smaller than the calibration's (35 mm focal length 80 for 50).
  const LensModelParams green = radial(-0.1f);
  const auto p = profile(green, {radial(-0.095f), green, radial(-0.105f)}, LensModelParams{});
  const auto picture = effecttest::makeNoise(kW, kH);
  for (float focal35 : {50.0f, 80.0f}) {
    SCOPED_TRACE(focal35);
    const Lens withCa = lensOf(p, 2.0f, focal35), withoutCa = lensOf(p, 0.0f, focal35);
    ASSERT_TRUE(withCa.distortion->hasChromaticAberration());
    ASSERT_FALSE(withoutCa.distortion->hasChromaticAberration());
    auto a = makeEffect(picture, withCa, true, focal35);
    auto b = makeEffect(picture, withoutCa, true, focal35);
    const auto outA = render(*a, picture), outB = render(*b, picture);
    double diff = 0;
    for (int64_t i = 0; i < picture->pixelCount(); ++i) diff += std::fabs(outA->data[i].g - outB->data[i].g);
    EXPECT_LT(diff / double(picture->pixelCount()), 1e-4);
  }
}
