// Which step of a preset moves a photo's colours: the photo's picture in the working space,
// the preset's effects applied one after the other, and after each step the saturation gain
// and the colour near-neutral pixels have picked up, against the unprocessed picture.
//   bench_quality_steps <photo> [preset 2 or 4] [long side]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/api/Vexel.h"
#include "engine/effects/EffectRegistry.h"
#include "engine/image/ColourManagement.h"
#include "engine/processing/Presets.h"
#include "support/PictureMeasures.h"

using namespace xkral;

namespace {

// The same opponent plane as in the quality report: grey is (0, 0), the angle is the hue, with red
// at 0 and green at 120 degrees.
void chroma(const PixelRGB<float>& p, double& a, double& b) {
  a = p.r - 0.5 * (double(p.g) + p.b);
  b = 0.8660254 * (double(p.g) - p.b);
}

double hsvSaturation(const PixelRGB<float>& p) {
  const double hi = std::max({p.r, p.g, p.b}), lo = std::min({p.r, p.g, p.b});
  return hi > 1e-4 ? (hi - lo) / hi : 0.0;
}

// The measures compare with an sRGB original, so each working-space result is converted first.
// Passing the address of the first red value relies on the pixels lying in memory as consecutive
// r, g, b floats.
ImageRGBPtr toSrgb(const ImageRGB& working) {
  auto out = ImageRGB::create(working.size(), kColourSpaceSRGB);
  convertColorSpace(&working.data[0].r, &out->data[0].r, kColourSpaceWorking, kColourSpaceSRGB, working.size());
  return out;
}

// before is in sRGB and afterWorking in the working space, converted here on a copy so that the
// chain of effects goes on from unconverted data. Both need the same size, as pixels are paired by
// index.
void report(const char* step, const ImageRGB& before, const ImageRGB& afterWorking) {
  const ImageRGBPtr after = toSrgb(afterWorking);
  const auto mb = testsupport::measurePicture(&before.data[0].r, before.width, before.height);
  const auto ma = testsupport::measurePicture(&after->data[0].r, after->width, after->height);
  double sa = 0, sb = 0, gain = 0;
  std::size_t count = 0;
  for (int64_t i = 0; i < before.pixelCount(); ++i) {
    const PixelRGB<float>& p = before.data[i];
    // Selected by the original alone, so every step is judged on the same set of pixels.
    if (std::max({p.r, p.g, p.b}) < 0.08f || hsvSaturation(p) >= 0.1) continue;
    double a0, b0, a1, b1;
    chroma(p, a0, b0);
    chroma(after->data[i], a1, b1);
    sa += a1 - a0;
    sb += b1 - b0;
    gain += std::hypot(a1, b1) - std::hypot(a0, b0);
    ++count;
  }
  // With no near-neutral pixel the sums are 0, and dividing by 1 prints zeros instead of NaN.
  const double n = std::max<double>(1.0, double(count));
  double hue = std::atan2(sb, sa) * 180.0 / M_PI;
  if (hue < 0) hue += 360.0;
  std::printf("%-34s saturation %+6.1f %%  near-neutral chroma %+.3f, shift %.3f towards %3.0f deg  local contrast %+6.1f %%\n",
              step, 100.0 * (ma.saturation / mb.saturation - 1.0), gain / n, std::hypot(sa, sb) / n, hue,
              100.0 * (ma.localContrast / mb.localContrast - 1.0));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <photo> [preset 2 or 4] [long side]\n", argv[0]);
    return 2;
  }
  const int preset = argc > 2 ? std::atoi(argv[2]) : kPresetRaw;
  const int longSide = argc > 3 ? std::max(64, std::atoi(argv[3])) : 1440;
  const std::string data = std::string(LUMARIS_PROGRAM_DIR_FOR_BENCH) + "/data";
  Vexel_init("", data.c_str(), (data + "/CamerasProfiles.plist").c_str(), "", (data + "/CameraProfiles").c_str());
  ProcessorHandle handle = Vexel_open_handle(argv[1]);
  if (!handle) return 1;
  const _Size_int own = Vexel_get_original_size(handle);
  // Scales down only: 3000 x 2000 with a long side of 1440 gives k = 0.48 and 1440 x 960.
  const double k = std::min(1.0, double(longSide) / std::max(own.width, own.height));
  const _Size_int size{std::max(1, int(own.width * k + 0.5)), std::max(1, int(own.height * k + 0.5))};
  Vexel_Img img{};
  if (!Vexel_get_original_img(handle, &img, size)) return 1;
  auto before = ImageRGB::create(size, kColourSpaceSRGB);
  // Copies three floats a pixel for the requested size, so the returned picture has to have
  // exactly that size.
  std::copy(img.data, img.data + 3 * std::size_t(size.width) * size.height, &before->data[0].r);
  Vexel_Img_free(&img);
  auto current = ImageRGB::create(size, kColourSpaceWorking);
  convertColorSpace(&before->data[0].r, &current->data[0].r, kColourSpaceSRGB, kColourSpaceWorking, size);
  // This row shows what the conversion to the working space and back does on its own, as a
  // baseline for the rows that follow.
  report("unprocessed (round trip)", *before, *current);

  // The records are applied in list order up to the end marker; a record without an effect id, or
  // whose effect cannot be created, is passed over and leaves the picture as it was.
  for (const PresetRecord& r : presetRecords(preset)) {
    if (r.type == kPresetEnd) break;
    const char* id = presetEffectId(r.type);
    if (!id) continue;
    EffectPtr effect = EffectRegistry::instance().createEffect(id);
    if (!effect) continue;
    const auto& names = presetParameterNames(r.type);
    // Names and values are matched by position, so a parameter the effect does not know is skipped
    // without moving the later values.
    for (std::size_t i = 0; i < names.size(); ++i)
      if (effect->findParameter(names[i])) effect->setParameterValue(names[i], r.values[i]);
    EffectRenderRecord record;
    record.input = current;
    // A new output for each step keeps the effect from writing into the picture it reads; that
    // output then becomes the next input.
    record.output = ImageRGB::create(size, kColourSpaceWorking);
    record.region = _Rect_int{0, 0, size.width, size.height};
    effect->run(record);
    current = record.output;
    // The rows are cumulative, since before never changes: +10 % followed by +21 % saturation
    // means the second step itself multiplied it by 1.1.
    report(id, *before, *current);
  }
  Vexel_close_handle(handle);
  return 0;
}
