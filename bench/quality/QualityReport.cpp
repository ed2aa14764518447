// What the presets do to real photos, through the C interface as the program uses it: per photo
// the saturation gain, the colour that near-neutral pixels pick up, the clipped share and the
// local-contrast gain, and a before/after picture in build/screenshots/quality/.
//   bench_quality [test-data folder] [long side]
#include <Magick++.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/api/Vexel.h"
#include "support/PictureMeasures.h"

namespace {

// file is relative to the test-data folder and also gives the side-by-side picture its name; what
// is only a label in the table.
struct Photo {
  const char* file;
  const char* what;
};

// Portraits, landscapes, foliage, city, indoor, RAW: the kinds of photo the presets meet.
const Photo kPhotos[] = {
    {"faces/fr_obama.jpg", "portrait, dark suit"},
    {"faces/fr_two_people.jpg", "two people"},
    {"faces/fr_obama_and_biden.jpg", "three people, suits"},
    {"nofaces/exiv2-bug2565.jpg", "skyscraper, sky"},
    {"nofaces/exiv2-bug922.jpg", "leaves close-up"},
    {"nofaces/imageio_kodim03.png", "hats"},
    {"nofaces/opencv_building.jpg", "building"},
    {"nofaces/skimage_coffee.png", "coffee cup"},
    {"raw/imageio_Blackmagic.dng", "lake, clouds (RAW)"},
    {"raw/boostgil_RAW_CANON_D30_SRGB.CRW", "lighter on wood (RAW)"},
};

// Chroma of a colour in an opponent plane: (red - cyan, green - magenta against blue).
void chroma(const float* p, double& a, double& b) {
  // Grey lands on (0, 0), pure red on (1, 0), green on (-0.5, 0.866) and blue on (-0.5, -0.866).
  // The angle is therefore a hue with red at 0, green at 120 and blue at 240 degrees, and the
  // length is the colourfulness.
  a = p[0] - 0.5 * (double(p[1]) + p[2]);
  b = 0.8660254 * (double(p[1]) - p[2]);
}

// (0.5, 0.4, 0.4) gives 0.1 / 0.5 = 0.2. Pixels that are practically black count as unsaturated,
// which also avoids a division by zero.
double hsvSaturation(const float* p) {
  const double hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
  return hi > 1e-4 ? (hi - lo) / hi : 0.0;
}

// Each name covers 60 degrees centred on its hue, hence the 30 added before dividing: 350 becomes
// 740, wraps to 20 and is red; 45 becomes 75 and is yellow.
const char* hueName(double degrees) {
  static const char* const kNames[] = {"red", "yellow", "green", "cyan", "blue", "magenta"};
  const double d = std::fmod(degrees + 360.0 + 30.0, 360.0);
  return kNames[int(d / 60.0) % 6];
}

// chroma and shift answer different questions. If one grey pixel gains 0.1 towards red and another
// 0.1 towards cyan, chroma is 0.1 but shift is 0, because opposite directions cancel. A shift
// close to chroma means a common cast. All fields stay 0 when no pixel qualifies.
struct NeutralDrift {
  double share = 0;    // of all pixels
  double chroma = 0;   // mean chroma gained (0 … 1 scale of the channels)
  double hue = 0;      // direction of the mean shift, degrees
  double shift = 0;    // length of the mean shift
};

// Near-neutral pixels of the original (HSV saturation below 0.1, not black): how much colour
// they gain, and towards which hue the mean shift points.
NeutralDrift neutralDrift(const float* before, const float* after, std::size_t n) {
  NeutralDrift d;
  double sa = 0, sb = 0, gain = 0;
  std::size_t count = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const float* p = before + 3 * i;
    // The choice looks at the original alone, so a pixel stays in the sample however strongly the
    // preset colours it. (0.5, 0.48, 0.46) has saturation 0.08 and is kept; (0.5, 0.4, 0.4) has
    // 0.2 and is skipped.
    if (std::max({p[0], p[1], p[2]}) < 0.08f || hsvSaturation(p) >= 0.1) continue;
    double a0, b0, a1, b1;
    chroma(p, a0, b0);
    chroma(after + 3 * i, a1, b1);
    sa += a1 - a0;
    sb += b1 - b0;
    // The change in length ignores direction and is negative for a pixel that became greyer, while
    // sa and sb add up the change as a vector.
    gain += std::hypot(a1, b1) - std::hypot(a0, b0);
    ++count;
  }
  // Without this a photo that has no near-neutral pixel would divide by zero below.
  if (!count) return d;
  d.share = double(count) / double(n);
  d.chroma = gain / double(count);
  d.shift = std::hypot(sa, sb) / double(count);
  d.hue = std::atan2(sb, sa) * 180.0 / M_PI;
  // atan2 returns -180 to 180 degrees; -90 becomes 270.
  if (d.hue < 0) d.hue += 360.0;
  return d;
}

// One channel at either end is enough, and a pixel counts once even if it touches both, as pure
// red (1, 0, 0) does. n must not be 0.
double clippedShare(const float* rgb, std::size_t n) {
  std::size_t clipped = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const float* p = rgb + 3 * i;
    if (std::max({p[0], p[1], p[2]}) >= 0.998f || std::min({p[0], p[1], p[2]}) <= 0.002f) ++clipped;
  }
  return double(clipped) / double(n);
}

// Both pictures must have the same size, which main checks first, because the layout and the
// indices come from before alone. The buffer starts out white, and the 8 columns left unwritten
// form the gap: at w = 1440 the row is 2888 wide and the second picture starts at column 1448.
bool writeSideBySide(const std::string& path, const Vexel_Img& before, const Vexel_Img& after) {
  const int w = before.width, h = before.height;
  std::vector<float> both(std::size_t(2 * w + 8) * std::size_t(h) * 3, 1.f);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) {
        const std::size_t s = (std::size_t(y) * w + x) * 3 + c;
        both[(std::size_t(y) * (2 * w + 8) + x) * 3 + c] = std::clamp(before.data[s], 0.f, 1.f);
        both[(std::size_t(y) * (2 * w + 8) + w + 8 + x) * 3 + c] = std::clamp(after.data[s], 0.f, 1.f);
      }
  try {
    Magick::Image image(size_t(2 * w + 8), size_t(h), "RGB", Magick::FloatPixel, both.data());
    image.quality(90);
    image.write(path);
    return true;
  } catch (const std::exception& e) {
    // The error is printed and not passed on, so one picture that cannot be written does not end
    // the run for the remaining photos.
    std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), e.what());
    return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  Magick::InitializeMagick(argv[0]);
  const std::string data = argc > 1 ? argv[1] : std::string(LUMARIS_TESTDATA_FOR_BENCH);
  // Text that is not a number reads as 0 and so ends up as 64.
  const int longSide = argc > 2 ? std::max(64, std::atoi(argv[2])) : 1440;
  const std::string engineData = std::string(LUMARIS_PROGRAM_DIR_FOR_BENCH) + "/data";
  const std::filesystem::path shots = LUMARIS_SCREENSHOT_DIR_FOR_BENCH;
  std::filesystem::create_directories(shots);
  if (!Vexel_init("", engineData.c_str(), (engineData + "/CamerasProfiles.plist").c_str(), "",
                  (engineData + "/CameraProfiles").c_str())) {
    std::fprintf(stderr, "Vexel_init failed\n");
    return 1;
  }
  std::printf("| photo | saturation gain | near-neutral pixels: chroma gained, mean shift towards | clipped before -> after | local-contrast gain |\n");
  std::printf("|---|---|---|---|---|\n");
  int failures = 0;
  // A photo that fails still gets its table row and is counted, and the loop goes on; the count
  // only decides the exit code.
  for (const Photo& photo : kPhotos) {
    const std::string path = data + "/" + photo.file;
    ProcessorHandle handle = Vexel_open_handle(path.c_str());
    if (!handle) {
      std::printf("| %s | cannot open | | | |\n", photo.file);
      ++failures;
      continue;
    }
    const _Size_int own = Vexel_get_original_size(handle);
    // The cap at 1 keeps small photos at their own size. 6000 x 4000 with a long side of 1440
    // gives k = 0.24 and 1440 x 960; the lower bound of 1 protects the short side of very narrow
    // photos.
    const double k = std::min(1.0, double(longSide) / std::max(own.width, own.height));
    const _Size_int size{std::max(1, int(own.width * k + 0.5)), std::max(1, int(own.height * k + 0.5))};
    Vexel_Img before{}, after{};
    // The measures below pair pixels by index, so the two results are usable only if their sizes
    // agree.
    const bool ok = Vexel_get_original_img(handle, &before, size) && Vexel_get_processed_img(handle, &after, size) &&
                    before.width == after.width && before.height == after.height;
    if (!ok) {
      std::printf("| %s | processing failed | | | |\n", photo.file);
      ++failures;
    } else {
      const std::size_t n = std::size_t(before.width) * before.height;
      const auto mb = testsupport::measurePicture(before.data, before.width, before.height);
      const auto ma = testsupport::measurePicture(after.data, after.width, after.height);
      const NeutralDrift drift = neutralDrift(before.data, after.data, n);
      // The gains are relative to the original: a saturation of 0.33 after 0.30 prints as +10.0 %.
      std::printf("| %s (%s) | %+.1f %% | %.0f %% of pixels: %+.3f, %.3f towards %.0f deg (%s) | %.1f %% -> %.1f %% | %+.1f %% |\n",
                  photo.file, photo.what, 100.0 * (ma.saturation / mb.saturation - 1.0), 100.0 * drift.share,
                  drift.chroma, drift.shift, drift.hue, hueName(drift.hue), 100.0 * clippedShare(before.data, n),
                  100.0 * clippedShare(after.data, n), 100.0 * (ma.localContrast / mb.localContrast - 1.0));
      // The folder and the extension are dropped, so the stems in kPhotos have to be unique or one
      // picture would overwrite another.
      std::string name = std::filesystem::path(photo.file).stem().string() + ".jpg";
      writeSideBySide((shots / name).string(), before, after);
    }
    std::fflush(stdout);
    // The buffers are released only here because the measures and the side-by-side picture both
    // read them.
    Vexel_Img_free(&before);
    Vexel_Img_free(&after);
    Vexel_close_handle(handle);
  }
  std::printf("\nbefore | after pictures: %s\n", shots.string().c_str());
  return failures ? 1 : 0;
}
