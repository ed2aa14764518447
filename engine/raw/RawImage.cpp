// RAW image, its development driver and its LibRaw implementation.
#include "engine/raw/RawImage.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <future>
#include <optional>
#include <system_error>

#include <libraw/libraw.h>
#include <tbb/task_arena.h>

#include "engine/camera/CamerasProfiles.h"
#include "engine/camera/DngDefaultCrop.h"
#include "engine/camera/DngFileInfo.h"
#include "engine/camera/lens/LensMapper.h"
#include "engine/camera/metadata/RawMetadata.h"
#include "engine/core/EngineError.h"
#include "engine/core/Log.h"
#include "engine/image/HeapPolicy.h"
#include "engine/io/FileKinds.h"
#include "engine/io/RawFileChecks.h"
#include "engine/raw/LibRawCopy.h"
#include "engine/raw/ParallelLibRaw.h"
#include "engine/raw/RawColor.h"
#include "engine/raw/RawDetections.h"
#include "engine/parallel/Parallel.h"
#include "engine/raw/SensorCrop.h"

namespace xkral {

namespace {

// The limit is 250 x 1048576 bytes. open() hands it to LibRaw, which reads larger files through
// its big-file stream.
constexpr int64_t kLibRawBufferLimit = 262144000;

// LibRaw's report of damaged or missing sensor data: the picture it would give is partial.
void noteDataError(void* data, const char*, const int) {
  // The flag is only ever raised here, so unpack() can look at it once after the unpacking and
  // again after the processing. A null pointer leaves the report unrecorded.
  if (data) *static_cast<bool*>(data) = true;
}

// A clipping threshold for each camera's highlight mask.
float thresholdFactorFor(const std::string& make, const std::string& model) {
  // Both strings must match exactly what LibRaw reports as make and model; any other pair gets
  // 0.95.
  if (make == "Panasonic" && model == "DMC-FZ1000") return 0.9f;
  if (make == "DJI" && model == "FC300C") return 0.85f;
  return 0.95f;
}

}  // namespace

// The orientation-turned crop of a DNG default crop, or emptyRect() when it does not fit or
// keeps less than a sixteenth of the frame's width or height: no camera's picture is that
// small a part of its sensor, such a crop comes of damaged tags.
_Rect_int turnedCrop(_Rect_int crop, int flip, int32_t W, int32_t H) {
  // The sums and products below are 64-bit because damaged tags can hold values whose int32 sum
  // would overflow and slip past the bounds. With W = 6000 a crop 375 wide passes (375 x 16 =
  // 6000) and one 374 wide is refused (5984).
  constexpr int64_t kSmallestShare = 16;
  if (crop.width <= 0 || crop.height <= 0 || crop.x < 0 || crop.y < 0 || int64_t(crop.x) + crop.width > W ||
      int64_t(crop.y) + crop.height > H || int64_t(crop.width) * kSmallestShare < W ||
      int64_t(crop.height) * kSmallestShare < H)
    return emptyRect();
  // W and H are the frame before turning. With a 6000 x 4000 frame and the crop {10, 20, 5900,
  // 3900}, flip 3 gives {90, 80, 5900, 3900}, flip 5 gives {20, 90, 3900, 5900} and flip 6 gives
  // {80, 10, 3900, 5900}.
  switch (flip) {
    case 3: return _Rect_int{W - crop.x - crop.width, H - crop.y - crop.height, crop.width, crop.height};
    case 5: return _Rect_int{crop.y, W - crop.x - crop.width, crop.height, crop.width};
    case 6: return _Rect_int{H - crop.y - crop.height, crop.x, crop.height, crop.width};
    default: return crop;
  }
}


// Null means the picture is usable; otherwise the text completes a sentence for a report. The
// pixels are read as one flat run of floats, three to a pixel, so their storage must have no gaps
// between rows or channels.
const char* developedPictureFault(const ImageRGB& picture) {
  if (!picture.data || picture.empty()) return "it is empty";
  const float* samples = &picture.data[0].r;
  // The bands run in parallel, so what they share is atomic. Each band gathers its brightness in a
  // local flag and writes the shared one at most once.
  std::atomic<bool> lit{false}, broken{false};
  parallelForRange(int64_t(picture.pixelCount()) * 3, [&](int64_t begin, int64_t end) {
    bool bandLit = false;
    for (int64_t i = begin; i < end; ++i) {
      const float v = samples[i];
      // This must come before the brightness test: a NaN compares false and would pass for a dark
      // sample. The return ends this band only; the others run on.
      if (!std::isfinite(v)) {
        broken = true;
        return;
      }
      // One sample above 1/1024, in any channel, is enough for the picture not to count as black.
      bandLit = bandLit || v > 1.0f / 1024;
    }
    if (bandLit) lit = true;
  });
  // A broken sample outranks the brightness, since a band that met one left without reporting
  // whether it was lit.
  if (broken) return "a sample is not a finite number";
  return lit ? nullptr : "it is black";
}

// The strength is 1 up to ISO 100, then grows with the square root and has no upper bound: ISO
// 1700 gives 1 + 1.5 x sqrt(0.0625) = 1.375, ISO 25700 gives 2.5.
float rawNoiseStrength(float iso) {
  float n = 1.0f;
  if (iso > 100.0f) n = 1.0f + 1.5f * std::sqrt((iso - 100.0f) * 3.90625e-5f);
  return n;
}

// The outer pointer is never null after construction, but the flag inside it may be: an object
// made without a cancel gets an empty holder. Readers of the flag must test the inner pointer too.
RawImage::RawImage(RawCancelFlag cancel)
    : cancelFlag(cancel ? std::move(cancel) : std::make_shared<std::shared_ptr<bool>>()) {}

RawImage::~RawImage() = default;

// Needs the raster that a successful open() leaves; it is used unchecked. The call also changes
// the object: the filter switch stays set on the raster and the clip levels are stored in the
// record.
void RawImage::getImage(_Rect_int area, ImageRGB& out, bool denoise, bool denoiseFilterEnabled, bool applyStructure,
                        DistortionFuture distortion) {
  float n = rawNoiseStrength(exif.iso);
  raster->denoiseFilterEnabled = denoiseFilterEnabled;
  // Zero is what turns denoising off, as rawNoiseStrength() itself never goes below 1.
  if (!denoise) n = 0.0f;
  raster->getPixelsFromArea(area, out, channelMultipliers[0], channelMultipliers[1], channelMultipliers[2],
                            applyStructure, n, std::move(distortion), exif);
  const std::array<float, 3> colour = raster->highlightColour();
  exif.clipLevels = colour;
}

// The order is the DNG's own crop, then the crop the raster was made with, then the whole raster.
// The result is in turned coordinates, and empty when nothing has been opened.
_Rect_int RawImage::developmentRect() const {
  if (!isEmptyRect(sensorCrop)) return sensorCrop;
  if (raster && !isEmptyRect(raster->crop)) return raster->crop;
  return raster ? _Rect_int{0, 0, raster->width, raster->height} : emptyRect();
}

// The divisions round up so that the reduced picture fits the box: 6000 x 4000 into 1000 x 1000
// gives max(2, 6, 4) = 6. A box side of zero is divided as 1, which yields a very large step
// instead of a division by zero.
int32_t binningStep(const _Rect_int& rect, _Size_int box) {
  return std::max({2, (rect.width + box.width - 1) / std::max(1, box.width),
                   (rect.height + box.height - 1) / std::max(1, box.height)});
}

// Runs without a cancel flag, preview or detections, and answers null for any standard exception,
// with the reason logged.
ImageRGBPtr developReducedRaw(const std::string& path, _Size_int box) {
  try {
    RawImageLibRaw raw(nullptr);
    raw.open(path, false, true);
    const _Rect_int rect = raw.developmentRect();
    const int32_t k = binningStep(rect, box);
    // A binned development needs at least a whole pattern cell per output pixel.
    const int32_t block = std::max(2, raw.patternBlockSize());
    // The pattern cell can force a larger step than the box asks for, so the result may be smaller
    // than the box: a step of 3 with a cell of 6 becomes 6.
    const int32_t step = std::max(k, block);
    const _Size_int size{std::max(1, rect.width / step), std::max(1, rect.height / step)};
    auto developed = ImageRGB::create(size, kColourSpaceWorking);
    raw.getImage(rect, *developed, false, false, false, nullptr);
    HighlightsBase state;
    state.temperature = raw.exif.temperature;
    state.tint = raw.exif.tint;
    // No automatic tone is passed because open() ran without detection; temperature and tint come
    // from the file's record.
    developRawColor(state, *developed, raw.colour, nullptr);
    auto srgb = ImageRGB::create(size, kColourSpaceSRGB);
    if (!developed->convertTo(srgb)) return nullptr;
    return srgb;
  } catch (const std::exception& e) {
    log::info("no reduced RAW development: " + reportText(e));
  }
  return nullptr;
}

int32_t RawImage::patternBlockSize() const { return raster ? raster->patternBlockSize() : 1; }

// Reads make, model and channelMultipliers, so open() must fill them first. Null is an ordinary
// answer: the caller then lets LibRaw develop the colour.
std::shared_ptr<DCPData> RawImageLibRaw::findCameraProfile(const std::string& path, const float analogBalance[4]) {
  // The catalogue builds under its lock: never from inside a pool task.
  std::shared_ptr<const CamerasProfiles::profile_t> record;
  try {
    // Isolation keeps this thread, should it wait for parallel work in here, from picking up an
    // outer task that might ask for the same lock.
    record = tbb::this_task_arena::isolate([&] { return CamerasProfiles::instance().getProfile(make, model, path); });
  } catch (const std::exception& e) {
    log::info(std::string("camera profile unusable: ") + e.what());
    return nullptr;
  } catch (...) {
    log::info("camera profile unusable");
    return nullptr;
  }
  if (!record || !record->dcpData) return nullptr;
  try {
    dng_vector balance(3);
    bool useBalance = false;
    // A missing or negative entry counts as 1. When all three come out as 1, no balance is passed
    // at all.
    for (uint32_t i = 0; i < 3; ++i) {
      balance[i] = analogBalance[i] > 0 ? analogBalance[i] : 1.0;
      useBalance = useBalance || balance[i] != 1.0;
    }
    auto colourState = std::make_shared<DCPData>(record->dcpData, useBalance ? &balance : nullptr);
    const dng_xy_coord white =
        colourState->whitePointFromMultipliers(channelMultipliers[0], channelMultipliers[1], channelMultipliers[2]);
    whitePoint = {{float(white.x), float(white.y)}};
    colourState->setWhitePoint(float(white.x), float(white.y));
    // Set only once the matrices have proved usable, so a failure above leaves no profile in the
    // record.
    exif.cameraProfile = record;
    exif.foundCameraProfile = record;
    return colourState;
  } catch (...) {
    // Unusable matrices: the camera develops without a profile.
    log::info("camera profile matrices unusable: " + make + " " + model);
    return nullptr;
  }
}

// The order matters: file checks, LibRaw's open, crop, multipliers, profile, unpacking, metadata,
// then the detections, each using what came before. Failures and cancels leave as exceptions.
void RawImageLibRaw::open(const std::string& path, bool autoDetect, bool cameraFactor) {
  // This copy keeps the flag alive for the whole call, as LibRaw's progress handler gets only its
  // bare address.
  const std::shared_ptr<bool> flag = cancelFlag ? *cancelFlag : nullptr;
  // A caller may have started the embedded preview already.
  if (autoDetect && !embeddedPreviewFuture) embeddedPreviewFuture = startEmbeddedPreview(path, flag);
  // LibRaw's lossy loader reads as many opcodes as a list claims, with no check in between.
  if (!dngOpcodeListsFit(path)) throw EngineError(kRawStopDomain, "cannot unpack file");
  if (const char* fault = dngTagsFault(path)) {
    log::info("sensor data of " + path + " refused: " + fault);
    throw EngineError(kRawStopDomain, "cannot unpack file");
  }
  auto raw = std::make_unique<ParallelLibRaw>();
  raw->set_progress_handler(librawProgressCallback, flag ? static_cast<void*>(flag.get()) : nullptr);
  const int opened = raw->open_file(path.c_str(), kLibRawBufferLimit);
  if (opened != LIBRAW_SUCCESS) {
    if (opened == LIBRAW_CANCELLED_BY_CALLBACK) throw EngineError(kRawStopDomain, "cancel");
    if (opened == LIBRAW_FILE_UNSUPPORTED && isDngFile(path)) throw EngineError(kRawStopDomain, "dng is not raw");
    throw EngineError(kRawStopDomain, "cannot open file");
  }
  make = raw->imgdata.idata.make;
  model = raw->imgdata.idata.model;
  const auto& sizes = raw->imgdata.sizes;
  pixelAspect = sizes.pixel_aspect;
  // Exiv2 reads the file's EXIF while LibRaw unpacks it.
  std::future<std::shared_ptr<Exiv2::ExifData>> exifRead =
      std::async(std::launch::async, [&path] { return readExifData(path); });

  // Empty stands for no crop given by the file; unpack() then looks one up for the camera.
  sensorCrop = emptyRect();
  if (isDngFile(path)) {
    try {
      _Rect_int crop{0, 0, 0, 0};
      readDngDefaultCrop(crop, path);
      sensorCrop = turnedCrop(crop, sizes.flip, sizes.width, sizes.height);
    } catch (...) {
      sensorCrop = emptyRect();
    }
  }
  // Must precede the profile search, which derives the white point from these multipliers.
  readCameraMultipliers(channelMultipliers, *raw);
  colour = findCameraProfile(path, raw->imgdata.color.dng_levels.analogbalance);
  bool noProfile = !colour;
  if (fileTooSmallForFrame(path, *raw)) {
    log::info("sensor data of " + path + " missing: the file is too small for its frame");
    throw EngineError(kRawStopDomain, "cannot unpack file");
  }
  if (rawFrameTooLarge(path, *raw)) throw EngineError(kRawStopDomain, "cannot unpack file");
  if (!unpack(*raw, noProfile))
    throw EngineError(kRawStopDomain, isDngFile(path) ? "dng is not raw" : "cannot unpack file");
  // unpack() may raise noProfile although a profile was found, for a rotated Fuji sensor for
  // instance; the profile must then go, as LibRaw has already developed the colour.
  if (noProfile) colour.reset();
  if (cameraFactor && !noProfile) raster->makePreview(thresholdFactorFor(make, model));

  RawMetadataSource source;
  source.make = make;
  source.model = model;
  source.whitePointX = whitePoint[0];
  source.whitePointY = whitePoint[1];
  source.multipliers = channelMultipliers;
  source.cancel = flag;
  if (noProfile) {
    exif.cameraProfile.reset();
  }
  // get() waits for the EXIF reader. If something throws earlier, the future's destructor waits
  // instead, so the path the reader refers to outlives it.
  readRawMetadata(exif, source, raw->imgdata, path, exifRead.get());
  if (noProfile) {
    // The reset is repeated in case the metadata read set a profile. The multipliers are 1 because
    // LibRaw has already balanced the pixels.
    exif.cameraRaw = false;
    exif.cameraProfile.reset();
    exif.wbMultipliers = {{1.0f, 1.0f, 1.0f, 1.0f}};
  }
  exif.whiteLevel = int32_t(raw->imgdata.color.maximum);
  exif.findLensCorrection();
  const _Rect_int development = isEmptyRect(sensorCrop) ? raster->crop : sensorCrop;
  exif.cropRect = {{development.x, development.y, development.width, development.height}};
  // The raster holds its own samples, so LibRaw's buffers are freed before the detections. Nothing
  // below may use raw or the sizes reference into it.
  raw.reset();

  if (!autoDetect) return;
  const ImageRGBPtr preview = embeddedPreview();
  // Without the camera's own rendering there is nothing to compare with: no detection runs.
  if (!preview || preview->empty()) return;
  // With the camera's profile nothing changes the raster between the two detections: they
  // compare one development with the preview instead of making the same one twice.
  const DetectionDevelopment shared =
      noProfile ? nullptr : startDetectionDevelopment(raster, exif, channelMultipliers, colour, preview);
  exif.autoTone = shared ? startAutoToneDetection(shared)
                         : startAutoToneDetection(raster, exif, channelMultipliers, colour, preview);
  // Checked here because the wait for the automatic tone below can be long.
  throwIfRawCancelled(cancelFlag, "cancel");
  if (noProfile) {
    // LibRaw developed the colour: the exposure is baked into the raster's pixels.
    float exposure = 1.0f;
    // The exposure is in stops: 1 doubles the samples, -1 halves them.
    if (exif.autoTone && exif.autoTone->valid()) exposure = std::pow(2.0f, exif.autoTone->get().exposure);
    if (auto* rgbRaster = dynamic_cast<RawImageDataRGB*>(raster.get())) {
      PixelRGB<float>* pixels = rgbRaster->plane();
      const int32_t w = rgbRaster->width;
      parallelFor(rgbRaster->height, [&](int64_t y) {
        PixelRGB<float>* p = pixels + std::size_t(y) * w;
        for (int32_t x = 0; x < w; ++x)
          p[x] = {exposedTone(p[x].r, exposure), exposedTone(p[x].g, exposure), exposedTone(p[x].b, exposure)};
      });
    }
  }
  // Started after the bake: it reads the raster. A lens profile that cannot correct the
  // geometry leaves it to the estimate.
  if (!exif.distortionMapper || !exif.distortionMapper->corrects())
    exif.autoDistortion = shared ? startDistortionDetection(shared)
                                 : startDistortionDetection(raster, exif, channelMultipliers, colour, preview);
}

// False means the file is refused; a cancel or a failed allocation throws. noProfile goes both
// ways: it comes in as the caller's finding and may be raised here. The raster is replaced only at
// the very end, so a refusal leaves it untouched.
bool RawImageLibRaw::unpack(LibRaw& raw, bool& noProfile) {
  bool damaged = false;
  raw.set_dataerror_handler(noteDataError, &damaged);
  const int unpacked = raw.unpack();
  // Tested before the general check because LibRaw's cancel code is itself below -100000 and would
  // otherwise pass for a refused file.
  if (unpacked == LIBRAW_CANCELLED_BY_CALLBACK) throw EngineError(kRawStopDomain, "canceled");
  if (unpacked < -100000) return false;
  // Short or damaged sensor data decodes to a partial picture: refused, never shown as a photo.
  if (damaged || raw.error_count() > 0) {
    log::info("sensor data damaged, cut short or missing");
    return false;
  }
  if (const char* fault = sensorDataFault(raw)) {
    log::info(std::string("sensor data holds no picture: ") + fault);
    return false;
  }
  if (onUnpacked) {
    const int32_t w = raw.imgdata.sizes.width, h = raw.imgdata.sizes.height;
    const bool swaps = flipSwapsSides(raw.imgdata.sizes.flip);
    // The callback's rectangle is in turned coordinates: a 6000 x 4000 frame with flip 6 is 4000 x
    // 6000 here.
    const int32_t uw = swaps ? h : w, uh = swaps ? w : h;
    _Rect_int development = isEmptyRect(sensorCrop) ? findSensorCrop(make.c_str(), model.c_str(), sensorAreaOf(raw),
                                                                       uint64_t(uw), uint64_t(uh), swaps)
                                                    : sensorCrop;
    if (isEmptyRect(development)) development = _Rect_int{0, 0, uw, uh};
    if (uw > 0 && uh > 0) onUnpacked(raw, development);
  }
  // LibRaw gives 0 for no mosaic, 9 for X-Trans and large bit patterns for Bayer. Anything else
  // takes the path where LibRaw interpolates and converts the colour.
  const unsigned filters = raw.imgdata.idata.filters;
  bool bayer = filters > 1000, xtrans = filters == 9, rgb = filters == 0;
  const bool full = !(bayer || xtrans || rgb) || raw.imgdata.idata.colors != 3 || noProfile;
  // Clearing all three kinds steers the rest of the method: no direct samples, and the processed
  // picture is copied at the end.
  if (raw.is_fuji_rotated() || full) {
    noProfile = true;
    bayer = xtrans = rgb = false;
  }
  auto& params = raw.imgdata.params;
  params.output_bps = 16;
  params.gamm[0] = params.gamm[1] = 1.0;
  if (noProfile) {
    params.highlight = 0;
    params.no_auto_bright = 0;
    params.use_camera_wb = 1;
    params.use_auto_wb = 0;
    params.output_color = 4;
  } else {
    // The samples stay linear, uninterpolated and in the camera's own colours. The unit
    // multipliers keep white balance out of them, as getImage() passes the real ones to the
    // raster.
    params.highlight = 1;
    params.no_auto_bright = 1;
    params.use_camera_wb = 0;
    params.use_auto_wb = 0;
    params.use_camera_matrix = 1;
    for (float& m : params.user_mul) m = 1.0f;
    params.no_interpolation = 1;
    params.output_color = 0;
  }
  if (noProfile && colourMatrixBroken(raw)) {
    log::info("sensor data refused: LibRaw's colour matrix for it is out of range");
    return false;
  }
  // A mosaic kept in its own colours is scaled straight from the sensor buffer into the raster.
  auto* direct = dynamic_cast<ParallelLibRaw*>(&raw);
  if (direct) direct->setDirectSamples(bayer || xtrans);
  const int processed = [&] {
    // LibRaw zero-fills its image (8 bytes a site), which the direct path never writes: from
    // a mapping of its own the fill touches no page.
    std::optional<MappedZeroBlocks> untouched;
    // The mapping lasts only until the lambda returns, so it covers the processing and not the
    // raster's allocation below.
    if (direct && (bayer || xtrans)) untouched.emplace();
    return raw.dcraw_process();
  }();
  if (processed == LIBRAW_CANCELLED_BY_CALLBACK) throw EngineError(kRawStopDomain, "canceled");
  // The damage flag is read again because LibRaw's handler is still installed while it processes.
  if (processed < -100000 || !raw.imgdata.image || damaged) return false;
  // LibRaw's own development of sound samples can still come out black (colour tags read as
  // garbage): no picture.
  if (noProfile && processedImageBlack(raw)) {
    log::info("sensor data holds no picture: LibRaw's development of it is black");
    return false;
  }

  const int flip = raw.imgdata.sizes.flip;
  const int32_t W0 = raw.imgdata.sizes.width, H0 = raw.imgdata.sizes.height;
  if (W0 <= 0 || H0 <= 0) return false;
  const bool turned = flipSwapsSides(flip);
  const int32_t W = turned ? H0 : W0, H = turned ? W0 : H0;
  const _Rect_int crop = isEmptyRect(sensorCrop)
                             ? findSensorCrop(make.c_str(), model.c_str(), sensorAreaOf(raw), uint64_t(W), uint64_t(H), turned)
                             : sensorCrop;
  RawImageDataPtr made;
  if (bayer) {
    // LibRaw numbers the second green 3; it is folded into 1 so that both greens look alike.
    std::array<int, 4> in{{raw.fcol(0, 0) & 3, raw.fcol(0, 1) & 3, raw.fcol(1, 0) & 3, raw.fcol(1, 1) & 3}};
    for (int& c : in)
      if (c == 3) c = 1;
    std::array<int, 4> out{};
    rotateBayerPattern(flip, W0, H0, in, out);
    // The parities locate red in the turned 2 x 2 cell, indexed as row x 2 + column. For {1, 0, 2,
    // 1} red is at index 1, giving column 1 and row 0.
    int columnParity = 0, rowParity = 0;
    const int order[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (const auto& position : order)
      if (out[std::size_t(position[1] * 2 + position[0])] == 0) columnParity = position[0], rowParity = position[1];
    auto bayerRaster = std::make_shared<RawImageDataCFABayer>(W, H, crop, columnParity, rowParity, cancelFlag);
    if (!bayerRaster->plane()) throw std::bad_alloc();
    // Asking for direct samples does not settle it: samplesDirect() tells whether they were
    // prepared, and otherwise the mosaic is copied out of LibRaw's image.
    if (direct && direct->samplesDirect()) {
      direct->copyPreparedSamples(flip, bayerRaster->plane());
    } else {
      copyCfaPlane(flip, W0, H0, raw, bayerRaster->plane());
    }
    made = bayerRaster;
  } else if (xtrans) {
    std::array<uint8_t, 36> pattern{};
    rotateXTransPattern(flip, W0, H0, pattern, raw);
    auto xtransRaster = std::make_shared<RawImageDataCFAXTrans>(W, H, crop, pattern, cancelFlag);
    if (!xtransRaster->plane()) throw std::bad_alloc();
    if (direct && direct->samplesDirect()) {
      direct->copyPreparedSamples(flip, xtransRaster->plane());
    } else {
      copyCfaPlane(flip, W0, H0, raw, xtransRaster->plane());
    }
    made = xtransRaster;
  } else {
    auto rgbRaster = std::make_shared<RawImageDataRGB>(W, H, crop, cancelFlag);
    if (!rgbRaster->plane()) throw std::bad_alloc();
    // Sensor data without a mosaic is copied in camera colours, for the profile to develop. The
    // branches below take LibRaw's finished picture, by the number of colours it has after
    // processing.
    if (rgb) {
      copyRgbPlane(flip, W0, H0, raw, rgbRaster->plane());
    } else if (raw.imgdata.idata.colors == 3) {
      copyProcessedRgb(flip, W0, H0, raw, rgbRaster->plane());
    } else if (raw.imgdata.idata.colors == 1) {
      copyProcessedGrey(flip, W0, H0, raw, rgbRaster->plane());
    } else {
      log::infof("xkral::RawImageLibRaw::unpack: unknown pixel format: {}", raw.imgdata.idata.colors);
      return false;
    }
    made = rgbRaster;
  }
  raster = made;
  return true;
}

// Blocks until the preview is decoded. Null also when none was started, as after an open() without
// detection.
ImageRGBPtr RawImageLibRaw::embeddedPreview() {
  if (!embeddedPreviewFuture || !embeddedPreviewFuture->valid()) return nullptr;
  return embeddedPreviewFuture->get();
}

}  // namespace xkral
