// engine/effects/LensCorrectionEffect.cpp: lens correction: distortion (by hand, from the
// lens profile or from the estimate made while a RAW file opened), lateral chromatic
// aberration, keystone, rotation, scale with an automatic zoom, aspect, shift and vignette.
// The pixel work is engine/effects/lens/LensWarp.
#include "engine/effects/LensCorrectionEffect.h"

#include <cmath>
#include <exception>
#include <memory>

#include "engine/camera/lens/LensMapper.h"
#include "engine/camera/metadata/ImageMetadata.h"
#include "engine/effects/Effect.h"
#include "engine/effects/EffectRegistry.h"
#include "engine/effects/lens/LensWarp.h"
#include "engine/filters/ToneCurve.h"
#include "engine/image/Image.h"
#include "engine/effects/ImageTransformSettings.h"
#include "engine/core/Log.h"
#include "engine/core/EngineError.h"
#include "engine/parallel/Parallel.h"

namespace xkral {

static const ParameterSpec kParams[] = {
    // name                   min     max     def.  flagged
    {"DefringeOn",            0.f,    100.f,  0.f,   true},
    {"ChromaticAberrationOn", 0.f,    100.f,  0.f,   true},
    {"AutoLensCorrectionOn",  0.f,    100.f,  0.f,   true},
    {"ChromaticAberrationR",  -100.f, 100.f,  0.f,   false},
    {"ChromaticAberrationB",  -100.f, 100.f,  0.f,   false},
    {"Fisheye",               -100.f, 100.f,  0.f,   false},
    {"Distortion",            -100.f, 100.f,  0.f,   false},
    {"Fisheye1",              -100.f, 100.f,  0.f,   true},
    {"Fisheye2",              -100.f, 100.f,  0.f,   true},
    {"Vertical",              -100.f, 100.f,  0.f,   false},
    {"Horizontal",            -100.f, 100.f,  0.f,   false},
    {"Rotate",                -100.f, 100.f,  0.f,   false},
    {"Scale",                 -100.f, 100.f,  0.f,   false},
    {"Aspect",                -100.f, 100.f,  0.f,   false},
    {"OffsetX",               -100.f, 100.f,  0.f,   false},
    {"OffsetY",               -100.f, 100.f,  0.f,   false},
    {"Vignette",              0.f,    200.f,  0.f,   false},
    {"Vignette Midpoint",     -100.f, 100.f,  0.f,   false},
};

class LensCorrectionEffect final : public Effect {
public:
  LensCorrectionEffect() { finishConstruction("KRALLensCorrectionEffect"); }

  void defineParameters(ParameterList& list) const override { appendParameters(list, kParams); }

  /** A picture to sample in place of the photo (tests and tools; the engine never sets it). */
  ImageRGBPtr sourceOverride;

  bool Apply(const EffectRenderRecord& record) override {
    log::info("LensCorrectionEffect start");
    requireSameSizeImages(record, "effects/lenscorrection");
    // Whatever goes wrong, the picture goes on uncorrected rather than half warped; a stop
    // (which may come while the photo's distortion estimate is waited for) ends the render.
    try {
      render(record);
    } catch (const WorkCancelled&) {
      throw;
    } catch (const std::exception& e) {
      fail(record, reportText(e));
    } catch (...) {
      fail(record, "unknown failure");
    }
    log::info("LensCorrectionEffect end");
    return true;
  }

private:
  void fail(const EffectRenderRecord& record, const std::string& why) {
    log::infof("LensCorrectionEffect failed ({}): the picture stays uncorrected", why);
    copyInputToOutput(record);
    setPublishedMask(nullptr);
  }

  static float squaredSigned(float p) {
    const double v = double(p) * 0.0099999998;
    return float(std::fabs(v) * v);
  }

  // The warp of one run, derived from the parameters, the photo and the record.
  struct Plan {
    LensWarp warp;
    grfx::curve_ext_t curve;  // the manual vignette's fall-off, read through warp.curve
    std::shared_ptr<const LensMapper> distortion, vignetteMapper;  // read through warp's pointers
    _Rect_float rect{0, 0, 0, 0};
    bool wholeRegion = false;
    bool hasCrop = false;
    AffineTransform2D inverseCrop;
  };

  std::unique_ptr<Plan> plan(const EffectRenderRecord& record) const {
    auto plan = std::make_unique<Plan>();
    const ImageRGB& input = *record.input;
    const int32_t w = input.width, h = input.height;
    const std::shared_ptr<Image>& photo = record.imageSource;
    const float W = float(photo ? photo->width() : w), H = float(photo ? photo->height() : h);

    const ImageTransformSettings* ts = secondaryInput() ? secondaryInput()->transformSettings.get() : nullptr;
    plan->rect = _Rect_float{float(record.region.x), float(record.region.y), float(record.region.width),
                             float(record.region.height)};
    plan->wholeRegion = isWholeImage(record.region) ||
                        (record.region.x == 0 && record.region.y == 0 && float(record.region.width) == W &&
                         float(record.region.height) == H);
    if (isWholeImage(record.region)) plan->rect = {0.0f, 0.0f, W, H};

    LensWarp& warp = plan->warp;
    warp.W = W;
    warp.H = H;
    warp.Cx = W * 0.5f;
    warp.Cy = H * 0.5f;
    warp.F = std::min(warp.Cx, warp.Cy);
    warp.autoOn = parameterValue("AutoLensCorrectionOn") > 0.0f;
    warp.k = mapParameter("Distortion", 0.17f, -0.0728f, 0.0f);
    float tiltV = mapParameter("Vertical", 0.5235988f, -0.5235988f, 0.0f);
    float tiltH = mapParameter("Horizontal", 0.5235988f, -0.5235988f, 0.0f);
    const float rot = squaredSigned(parameterValue("Rotate")) * 0.52359879f;
    const float s = float(double(parameterValue("Scale")) * 0.0099999998);
    const float t = std::fabs(s) * s, v = t * std::fabs(t);
    const float scale = v >= 0.0f ? v * 0.75f + 1.0f : (v + 1.0f) * 0.75f + 0.25f;
    const float aspect = squaredSigned(parameterValue("Aspect")) * -0.3f;
    warp.shiftX = squaredSigned(parameterValue("OffsetX"));
    warp.shiftY = squaredSigned(parameterValue("OffsetY"));
    warp.vignette = parameterValue("Vignette") * 0.01f;
    const float midpoint = parameterValue("Vignette Midpoint") * 0.01f;

    // Beyond 15 degrees the tilt stays at 15 and the picture is shrunk instead.
    const auto limit = [](float& tilt) {
      if (std::fabs(tilt) < 0.261799f) return 1.0f;
      const float extra = (std::fabs(tilt) - 0.261799f) * 3.8197186f + 1.0f;
      tilt = tilt > 0.0f ? 0.2617994f : -0.2617994f;
      return extra;
    };
    const float Dv = limit(tiltV), Dh = limit(tiltH);
    warp.Mv = {1, 0, 0, 0, std::cos(tiltV), std::sin(tiltV), 0, -std::sin(tiltV), std::cos(tiltV)};
    warp.Mh = {std::cos(tiltH), 0, std::sin(tiltH), 0, 1, 0, -std::sin(tiltH), 0, std::cos(tiltH)};
    warp.Mr = {std::cos(rot), std::sin(rot), 0, -std::sin(rot), std::cos(rot), 0, 0, 0, 1};
    warp.xScale = float(1.0 / (double(1.0f + aspect) * scale * Dh));
    warp.yScale = float(1.0 / (double(1.0f - aspect) * scale * Dv));
    warp.caR = mapParameter("ChromaticAberrationR", 1.0f - 10.0f / W, 1.0f + 10.0f / W, 1.0f);
    warp.caB = mapParameter("ChromaticAberrationB", 1.0f - 10.0f / W, 1.0f + 10.0f / W, 1.0f);

    std::shared_ptr<const LensMapper>& distortion = plan->distortion;
    std::shared_ptr<const LensMapper>& vignetteMapper = plan->vignetteMapper;
    if (const ImageMetadataPtr md = photo ? photo->metadata() : nullptr) {
      distortion = md->distortionMapper;
      // A profile that moves no point is no correction: the estimate takes its place.
      if (distortion && !distortion->corrects()) distortion.reset();
      vignetteMapper = md->vignetteMapper;
      if (md->imageWidth > 0 && md->imageHeight > 0) {
        warp.offX = float(md->imageWidth / 2 - int32_t(W) / 2);
        warp.offY = float(md->imageHeight / 2 - int32_t(H) / 2);
      }
      if (warp.autoOn && !distortion) warp.estimate = readDistortionEstimate(*md);
    }
    warp.distortion = distortion.get();
    warp.vignetteMapper = vignetteMapper.get();
    if (warp.autoOn && distortion) {
      const ImageMetadataPtr md = photo->metadata();
      warp.useProfileCa(md->focalLength, md->focalLength35mm);
    }

    if (warp.vignette != 0.0f) {
      const float exponent = float(std::pow(10.0, double(midpoint) + 1.0) + 1.5 - 0.995);
      plan->curve = grfx::curve_ext_t([exponent](float x) { return 1.0f - 0.5f * std::pow(x, exponent); });
      warp.curve = &plan->curve.samples;
    }

    // The zoom hides borders that a distortion opens; without one it would only shrink the
    // picture by a pixel and soften it.
    const bool profileMoves = warp.autoOn && distortion &&
                              (distortion->fisheye || distortion->model.k1 != 0.0f || distortion->model.k2 != 0.0f ||
                               distortion->model.k3 != 0.0f || distortion->model.p1 != 0.0f ||
                               distortion->model.p2 != 0.0f || warp.profileCa);
    const bool distorts = profileMoves || warp.k != 0.0f || (warp.autoOn && !distortion && warp.estimate.strength > 0.0f);
    if (distorts) warp.zoom = automaticZoom(warp, std::min(w, h));
    warp.scales = warp.zoom * warp.xScale != 1.0f || warp.zoom * warp.yScale != 1.0f;
    warp.tilts = tiltV != 0.0f || tiltH != 0.0f || rot != 0.0f;

    if (ts && !ts->hasDefaultCropRotation()) {
      plan->inverseCrop = ts->cropRotation.toMatrix();
      plan->hasCrop = plan->inverseCrop.invert();
    }
    return plan;
  }

public:
  /** Every output pixel would be its own input pixel, wholly covered: no point moves (no
   *  distortion, zoom, tilt, shift, crop or colour shift), no gain, and the input is the
   *  photo at its own size. */
  bool keepsPicture(const EffectRenderRecord& record) const {
    if (!record.input || record.input->empty() || sourceOverride) return false;
    const ImageRGB& input = *record.input;
    // A render of another size samples the photo: no plan needed to tell.
    if (record.imageSource && !sameSize(record.imageSource->size(), input.size())) return false;
    const std::unique_ptr<Plan> p = plan(record);
    const LensWarp& warp = p->warp;
    const bool unitSteps = p->wholeRegion && p->rect.x == 0.0f && p->rect.y == 0.0f &&
                           p->rect.width == float(input.width) && p->rect.height == float(input.height) &&
                           warp.W == float(input.width) && warp.H == float(input.height);
    const bool automaticMoves = warp.autoOn && (warp.distortion || warp.estimate.strength > 0.0f);
    const bool gains = (warp.autoOn && warp.vignetteMapper) || warp.vignette != 0.0f;
    return unitSteps && !p->hasCrop && warp.shiftX == 0.0f && warp.shiftY == 0.0f && !warp.scales && !warp.tilts &&
           !automaticMoves && warp.k == 0.0f && warp.caR == 1.0f && warp.caB == 1.0f && !gains;
  }

  /** What a run that keeps the picture leaves behind: no mask (every pixel is covered). */
  void keepPicture() { setPublishedMask(nullptr); }

private:
  void render(const EffectRenderRecord& record) {
    const ImageRGB& input = *record.input;
    const int32_t w = input.width, h = input.height;
    if (w <= 0 || h <= 0) return;
    const std::shared_ptr<Image>& photo = record.imageSource;
    const std::unique_ptr<Plan> p = plan(record);

    MaskImagePtr mask = publishedMask();
    if (!mask || !sameSize(mask->size(), record.output->size())) mask = makeFilledPlane(record.output->size(), 1.0f);
    setPublishedMask(mask);

    // The render's own picture when it covers the whole photo: sampling the full original at
    // every render would cost a full-size read and alias a reduced preview.
    WarpTarget target;
    ImageRGBPtr original;
    if (sourceOverride && !sourceOverride->empty()) {
      target.source = sourceOverride.get();
    } else if (p->wholeRegion || !photo) {
      target.source = &input;
    } else {
      original = photo->getImage(kNativeSize, kWholeImage);
      target.source = original && !original->empty() ? original.get() : &input;
    }
    target.sourceFactorX = float(target.source->width) / p->warp.W;
    target.sourceFactorY = float(target.source->height) / p->warp.H;
    target.output = record.output.get();
    target.coverage = mask.get();
    target.rect = p->rect;
    target.hasCrop = p->hasCrop;
    target.inverseCrop = p->inverseCrop;
    target.abort = primaryInput() && primaryInput()->abortFlag ? primaryInput()->abortFlag.get() : record.abort;

    if (warpRows(p->warp, target)) setPublishedMask(nullptr);
  }
};

XKRAL_REGISTER_EFFECT("KRALLensCorrectionEffect", LensCorrectionEffect)

bool lensCorrectionKeepsPicture(const EffectPtr& effect, const EffectRenderRecord& record) {
  auto* lens = dynamic_cast<LensCorrectionEffect*>(effect.get());
  if (!lens) return false;
  // What cannot be told (a failing estimate) is left to the run, which keeps the picture
  // uncorrected when it fails.
  try {
    if (!lens->keepsPicture(record)) return false;
  } catch (...) {
    return false;
  }
  lens->keepPicture();
  return true;
}

}  // namespace xkral
