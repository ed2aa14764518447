// The handle functions of the interface: open, copy-out, preview and export runs, thumbnails.
#include "engine/api/Runs.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/api/BackgroundFaces.h"
#include "engine/api/ClosedPhotoMemory.h"
#include "engine/api/Guard.h"
#include "engine/api/ImageRecord.h"
#include "engine/api/PhotoWarmUp.h"
#include "engine/api/RequestBounds.h"
#include "engine/image/ColourManagement.h"
#include "engine/image/HeapPolicy.h"
#include "engine/image/Resize.h"
#include "engine/processing/ProcessingRun.h"
#include "engine/core/EngineError.h"
#include "engine/core/EngineState.h"
#include "engine/core/Log.h"
#include "engine/core/PreviewRenders.h"
#include "engine/core/StoppableWork.h"
#include "engine/io/ExportTarget.h"
#include "engine/io/ExportWriter.h"
#include "engine/io/FileKinds.h"
#include "engine/raw/ImageReader.h"
#include "engine/raw/Thumbnail.h"

namespace xkral::api {

namespace {

constexpr double kEnlargement = 1.3334;

// Previews and exports share the progress, the stop flag and slideImageMap: one at a time,
// so that two export threads started back to back run one after the other.
std::mutex& runMutex() {
  static std::mutex mutex;
  return mutex;
}

std::atomic<bool>& exportThreadsFail() {
  static std::atomic<bool> fail{false};
  return fail;
}

// Stops asked so far (under the engine state's mutex, with the flag).
uint64_t& stopCount() {
  static uint64_t count = 0;
  return count;
}

// A run is under way between its turn and its end (under the engine state's mutex). The
// threaded exports called that have not begun are counted in the engine state: once one
// waits, the ends of the runs before it leave progress at 1, for its poller follows it.
bool& runActive() {
  static bool active = false;
  return active;
}

// The end of a run: its progress (100 or 0, see storeRunEndLocked) and the stop flag cleared.
// Under the engine state's mutex.
void endRunLocked(int32_t progress) {
  runActive() = false;
  storeRunEndLocked(progress);
  engineState().stopRequested = false;
}

// A run's turn: waits for the runs before it, then starts with progress 1 and the stop flag
// cleared, unless a stop came since the run was called: it then ends as stopped at once.
// waiting: the threaded export's mark of still being counted among the waiting ones.
class RunTurn {
public:
  explicit RunTurn(RunTicket ticket, bool* waiting = nullptr) : lock_(runMutex()) {
    std::lock_guard<std::mutex> state(engineState().mutex);
    if (waiting && *waiting) {
      --engineState().waitingExports;
      *waiting = false;
    }
    runActive() = true;
    stopped_ = stopCount() != ticket.stopsBefore;
    if (stopped_) return;
    engineState().stopRequested = false;
    engineState().progress = 1;
  }
  RunTurn(const RunTurn&) = delete;
  RunTurn& operator=(const RunTurn&) = delete;
  ~RunTurn() {
    std::lock_guard<std::mutex> state(engineState().mutex);
    runActive() = false;
  }
  bool stoppedWhileWaiting() const { return stopped_; }

private:
  std::lock_guard<std::mutex> lock_;
  // Closed photos' memory is not released under a run, which reuses its freed blocks.
  const RunHoldsMemory holdsMemory_;
  bool stopped_ = false;
};

// Gives the run's freed memory back to the system when it ends, however it ends.
struct FreedMemoryRelease {
  FreedMemoryRelease() = default;
  FreedMemoryRelease(const FreedMemoryRelease&) = delete;
  FreedMemoryRelease& operator=(const FreedMemoryRelease&) = delete;
  ~FreedMemoryRelease() { releaseFreedMemory(); }
};

// Ends a run as failed (progress 0, stop cleared) unless it was marked done: a stop, an
// empty result and anything thrown all leave the same state. The end is told at once, before
// the run's clean-up, so that a call made after it sees no run under way.
class RunOutcome {
public:
  RunOutcome() = default;
  RunOutcome(const RunOutcome&) = delete;
  RunOutcome& operator=(const RunOutcome&) = delete;
  // Told as the scope ends, after what the scope's later locals do as they go (an export's
  // trim of the freed memory): a poller that closes the photo once it sees the end never meets
  // the trim, which holds the heap's locks for as long as it takes.
  ~RunOutcome() {
    std::lock_guard<std::mutex> state(engineState().mutex);
    endRunLocked(succeeded_ ? 100 : 0);
  }
  void succeed() { succeeded_ = true; }

private:
  bool succeeded_ = false;
};

// Owns a record's pixel block for the length of a scope.
struct RecordBlock {
  Vexel_Img record{};
  ~RecordBlock() { std::free(record.data); }
};

// The processed picture reduced to size. 16-bit exports keep float precision; everything
// else takes the interface's 8-bit path, which clamps before it quantises.
ImageRGBPtr reduceResult(const ImageRGB& result, _Size_int size, bool keepPrecision) {
  if (keepPrecision) return result.resized(size);
  auto reduced = ImageRGB::create(size, result.colourSpace);
  reduced->stage = result.stage;
  if (!resizeRgbFloatSws(reinterpret_cast<const float*>(result.data), result.size(),
                         reinterpret_cast<float*>(reduced->data), size))
    throw EngineError("api/export", "the result could not be reduced");
  return reduced;
}

ExportParametersPtr exportParameters(const _ExportSettings& request) {
  auto parameters = std::make_shared<ExportParameters>();
  parameters->outputPath = request.targetPath;
  parameters->sourcePath = request.sourcePath ? request.sourcePath : "";
  parameters->outputColourSpace = request.colourSpace;
  parameters->format = request.format;
  parameters->tiffCompression = request.tiffCompression;
  parameters->bitsPerChannel = request.bitsPerChannel;
  parameters->quality = double(request.quality);
  return parameters;
}

// A request that owns its paths: what one export thread reads.
struct ExportJob {
  ExportJob(ImagePtr image, bool isRaw, const _ExportSettings& from, RunTicket ticket)
      : image(std::move(image)), isRaw(isRaw), request(from), ticket(ticket),
        sourcePath(from.sourcePath ? from.sourcePath : ""), targetPath(from.targetPath) {
    request.sourcePath = sourcePath.c_str();
    request.targetPath = targetPath.c_str();
  }
  ImagePtr image;
  bool isRaw;
  _ExportSettings request;
  RunTicket ticket;
  std::string sourcePath;
  std::string targetPath;
  bool waiting = true;  // counted among the threaded exports that have not begun
};

}  // namespace

RenderPlan planRender(_Size_int requested, _Size_int imageSize) {
  RenderPlan plan;
  if (requested.width == 0 || requested.height == 0) {
    plan.renderSize = imageSize;
  } else if (requested.width >= 1080 && requested.width <= 1439 && requested.height >= 720 &&
             requested.height <= 959) {
    plan.renderSize = _Size_int{int32_t(double(requested.width) * kEnlargement),
                                int32_t(double(requested.height) * kEnlargement)};
    plan.stepImageSize = requested;
    plan.reduce = true;
  } else {
    plan.renderSize = requested;
  }
  return plan;
}

Vexel_Handle* openHandle(const std::string& path) {
  warmUpForPhotos();
  OpenResult opened = ImageReader::instance().read(path, kNativeSize, kOpenFlagsInterface, CancelFlag{});
  if (opened.status != kImageOk || !opened.image) return nullptr;
  auto* handle = new Vexel_Handle;
  handle->isRaw = opened.kind == FileKind::Raw;
  handle->image = std::move(opened.image);
  // RAW sources develop on demand; their faces are looked for on the developed picture.
  if (!handle->isRaw) findFacesInBackground(handle->image);
  return handle;
}

void copyOutSrgb(const ImageRGB& image, Vexel_Img* out) {
  // Converted straight into the record's block: no picture-sized copy in between.
  const std::size_t bytes = std::size_t(image.pixelCount()) * sizeof(PixelRGB<float>);
  // Held until the record takes it: a stop can end the conversion.
  MallocBlock<float> block = newRecordBlock(bytes);
  if (!convertColorSpace(reinterpret_cast<const float*>(image.data), block.get(), image.colourSpace,
                         kColourSpaceSRGB, image.size()))
    throw EngineError("api", "no conversion from colour space " + std::to_string(image.colourSpace) + " to sRGB");
  out->colourSpace = kColourSpaceSRGB;
  out->stage = image.stage;
  out->height = image.height;
  out->width = image.width;
  out->data = block.release();
}

bool originalToRecord(const Image& image, Vexel_Img* out, _Size_int size, RunTicket ticket) {
  const _Size_int own = image.size();
  requireRoomFor(SizedJob::Original, size.width > 0 && size.height > 0 ? size : own, own);
  // The complete development is waited for apart from the picture asked for: a stop ends
  // that wait, which may last as long as the development.
  if (!image.getFullImageUnlessStopped([ticket] { return stoppedSince(ticket); })) return false;
  const ImageRGBPtr picture = image.getImage(size, kWholeImage);
  if (!picture || picture->empty()) return false;
  copyOutSrgb(*picture, out);
  return true;
}

void requestStop() {
  std::lock_guard<std::mutex> lock(engineState().mutex);
  ++stopCount();
  engineState().stopRequested = true;
  cancelStoppableWork();
}

RunTicket takeRunTicket() {
  std::lock_guard<std::mutex> lock(engineState().mutex);
  return RunTicket{stopCount()};
}

bool stoppedSince(RunTicket ticket) {
  std::lock_guard<std::mutex> lock(engineState().mutex);
  return stopCount() != ticket.stopsBefore;
}

bool previewToRecord(ImagePtr image, bool isRaw, Vexel_Img* out, _Size_int size, RunTicket ticket) {
  if (!image) throw EngineError("api", "no open handle");
  // Refused before it waits: nothing further down could hold a picture of such a size.
  requireRoomFor(SizedJob::Preview, planRender(size, image->size()).renderSize, image->size());
  const RunTurn turn(ticket);
  // A RAW file's complete development waits meanwhile: the preview has the cores.
  const PreviewRender rendering;
  RunOutcome outcome;
  if (turn.stoppedWhileWaiting()) return false;
  // No picture has a negative side; nothing further down refuses one by itself.
  if (size.width < 0 || size.height < 0) return false;
  const RenderPlan plan = planRender(size, image->size());
  log::infof("start to processing, {} X {}", plan.renderSize.width, plan.renderSize.height);

  ImageRGBPtr result;
  processImage(result, std::move(image), isRaw, plan.renderSize, plan.stepImageSize, true);
  if (!result || isStopRequested()) return false;

  RecordBlock rendered;
  copyOutSrgb(*result, &rendered.record);
  if (plan.reduce) {
    Vexel_Img reduced{};
    resizeRecord(rendered.record, &reduced, size);
    *out = reduced;
  } else {
    *out = rendered.record;
    rendered.record = Vexel_Img{};
  }
  outcome.succeed();
  log::info("picture process done");
  return true;
}

void checkExportRequest(const Image& image, const _ExportSettings& request) {
  if (!request.targetPath) throw EngineError("api/export", "no target path");
  checkExportTarget(request.targetPath);
  const _Size_int requested{request.width, request.height};
  requireRoomFor(SizedJob::Export, planRender(requested, image.size()).renderSize, image.size());
}

bool exportToFile(ImagePtr image, bool isRaw, const _ExportSettings& request, RunTicket ticket, bool* waiting) {
  if (!image) throw EngineError("api", "no open handle");
  // A target the writer would refuse is found before the development, not after it.
  checkExportRequest(*image, request);
  const RunTurn turn(ticket, waiting);
  RunOutcome outcome;
  // An export's pictures are the largest the program makes, and it is idle after one.
  const FreedMemoryRelease release;
  if (turn.stoppedWhileWaiting()) return false;
  const _Size_int requested{request.width, request.height};
  const RenderPlan plan = planRender(requested, image->size());
  // A RAW source holds a reduced first picture while its full development runs: an export
  // renders from the complete picture, and fails when that development failed. A stop ends
  // the wait at once.
  if (!image->getFullImageUnlessStopped([] { return isStopRequested(); })) {
    log::info(isStopRequested() ? "export: stopped while the picture was developed"
                                : "export: the picture's development failed");
    return false;
  }

  ImageRGBPtr result;
  processImage(result, std::move(image), isRaw, plan.renderSize, _Size_int{0, 0}, false);
  if (!result || isStopRequested()) return false;
  if (plan.reduce) result = reduceResult(*result, requested, request.bitsPerChannel == 16);
  // The render's working pictures are gone: the encoder's blocks take fresh pages rather than
  // stacking on top of them.
  releaseFreedMemory();

  const ExportParametersPtr parameters = exportParameters(request);
  setEngineProgress(90);
  // The conversion and the encoder's bands end at a stop too, not only the steps between them.
  bool written = false;
  if (!runStoppably([&] { written = exportImage(result, parameters, [] { return isStopRequested(); }); }) ||
      !written)
    return false;
  log::info("export done");
  outcome.succeed();
  return true;
}

void startExportThread(const Vexel_Handle& handle, const _ExportSettings& request) {
  if (!handle.image) throw EngineError("api", "no open handle");
  checkExportRequest(*handle.image, request);
  auto job = std::make_unique<ExportJob>(handle.image, handle.isRaw, request, takeRunTicket());
  {
    // The poller sees this export begin, not the end of the one before it; a run under way
    // keeps its own progress until it ends.
    std::lock_guard<std::mutex> state(engineState().mutex);
    ++engineState().waitingExports;
    if (!runActive()) engineState().progress = 1;
  }
  try {
    if (exportThreadsFail()) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    std::thread([job = std::move(job)] {
      guard("Vexel_thread_img_export", false, [&] {
        return exportToFile(std::move(job->image), job->isRaw, job->request, job->ticket, &job->waiting);
      });
      if (job->waiting) {
        // Refused before its turn (its target went meanwhile): no longer waiting, and its
        // poller sees it fail unless another run owns the progress.
        std::lock_guard<std::mutex> state(engineState().mutex);
        --engineState().waitingExports;
        if (!runActive() && engineState().waitingExports == 0) engineState().progress = 0;
      }
    }).detach();
  } catch (...) {
    // No thread, no export: it no longer counts among the waiting ones, which would hold
    // every later run's end at progress 1.
    {
      std::lock_guard<std::mutex> state(engineState().mutex);
      --engineState().waitingExports;
    }
    throw;
  }
}

void setExportThreadsFailForTesting(bool fail) { exportThreadsFail() = fail; }

void refuseRun() {
  std::lock_guard<std::mutex> state(engineState().mutex);
  // A run under way, or one waiting to begin, owns the progress; otherwise the caller sees
  // this one fail.
  if (!runActive() && engineState().waitingExports == 0) engineState().progress = 0;
}

Vexel_Img thumbnailRecord(const std::string& path) {
  Vexel_Img record{};
  ImageReader reader;
  const ImageRGBPtr thumbnail = getThumbnail(reader, path, kNativeSize, nullptr, kInterfaceThumbnailBox);
  if (!thumbnail) return record;
  if (isThumbnailFailureMark(thumbnail)) {
    record.width = kThumbnailFailureWidth;
    return record;
  }
  copyToRecord(*thumbnail, &record);
  return record;
}

void selfCheck(const Image& image) {
  const ImageRGBPtr held = image.source() ? image.source()->getImage() : nullptr;
  if (held) (void)held->crop(_Rect_int{0, 0, 51, 39});
}

}  // namespace xkral::api
