// One RAW job of the engine in its own process, for timing against other programs:
//   bench_raw_run export <raw> <target.jpg>      open, enhance, full-size JPEG (quality 92)
//   bench_raw_run preview <raw> [width]          open, then one enhanced preview of that width
//   bench_raw_run thumbnail <raw>                the list thumbnail (Vexel_get_Thumbnail)
//   bench_raw_run develop <raw> [out.bin]        open and the complete development alone (the
//                                                picture as held, its record bytes to out.bin)
//   bench_raw_run stop-close <raw> <target.png>  for each stop point (the open's steps, the
//                                                development, the render, the encoder): a
//                                                threaded export stopped there, then the close;
//                                                the export's end and the close timed
//   bench_raw_run stop-preview <raw> [width]     a preview stopped 0.3 s after it began
//                                                (BENCH_STOP_AFTER_MS sets another time; the
//                                                face detection under way); its return timed
//   bench_raw_run make-dng <photo> <out.dng> <width> <height>
//                                                a Bayer DNG made from an ordinary photo, with
//                                                an embedded JPEG preview
// Exit code 0 on success.
#include <Magick++.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchTiming.h"
#include "engine/api/Vexel.h"
#include "tests/engine/raw/DngWriter.h"

namespace {

// Seconds since the start of the process, for the phase marks on stderr.
double elapsed() {
  static const auto start = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool init() {
  const std::string data = std::string(LUMARIS_PROGRAM_DIR_FOR_BENCH) + "/data";
  return Vexel_init("", data.c_str(), (data + "/CamerasProfiles.plist").c_str(), "",
                    (data + "/CameraProfiles").c_str());
}

int makeDng(const char* photo, const char* out, int width, int height) {
  Magick::InitializeMagick(nullptr);
  Magick::Image image;
  image.read(photo);
  Magick::Geometry size{std::size_t(width), std::size_t(height)};
  size.aspect(true);
  image.resize(size);
  std::vector<float> rgb(std::size_t(width) * height * 3);
  image.write(0, 0, std::size_t(width), std::size_t(height), "RGB", Magick::FloatPixel, rgb.data());
  rawtest::DngContent c;
  c.width = width;
  c.height = height;
  c.model = "Bench 24MP";
  c.whiteLevel = 16383;
  c.mosaic.resize(std::size_t(width) * height);
  auto linear = [](float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int colour = (x & 1) + (y & 1);
      const float v = linear(rgb[(std::size_t(y) * width + x) * 3 + std::size_t(colour)]) * float(c.neutral[colour]);
      c.mosaic[std::size_t(y) * width + x] = uint16_t(std::min(16383.0f, v * 16000.0f + 0.5f));
    }
  Magick::Image preview = image;
  Magick::Geometry previewSize(1620, 1080);
  preview.resize(previewSize);
  preview.magick("JPEG");
  preview.quality(90);
  Magick::Blob blob;
  preview.write(&blob);
  c.previewJpeg.assign(static_cast<const char*>(blob.data()), blob.length());
  c.previewWidth = int(preview.columns());
  c.previewHeight = int(preview.rows());
  rawtest::writeDng(out, c);
  return 0;
}

using benchtiming::secondsSince;

int stopClose(const char* raw, const char* target) {
  if (!init()) return 1;
  const struct {
    const char* phase;
    int32_t progress;
    int afterMs;  // then this long
  } stops[] = {{"open", 1, 0}, {"development", 1, 500}, {"render", 10, 0}, {"encoder", 90, 0}};
  for (const auto& stop : stops) {
    ProcessorHandle handle = Vexel_open_handle(raw);
    if (!handle) return 1;
    _ExportSettings request;
    std::memset(&request, 0, sizeof request);
    request.sourcePath = raw;
    request.targetPath = target;
    request.format = 5;
    request.bitsPerChannel = 16;
    Vexel_thread_img_export(handle, &request);
    const auto ended = [] { return Vexel_get_schedule() == 0 || Vexel_get_schedule() == 100; };
    while (!ended() && Vexel_get_schedule() < stop.progress) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(stop.afterMs));
    const bool running = !ended();
    const auto asked = std::chrono::steady_clock::now();
    Vexel_stop();
    while (!ended()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double stopped = secondsSince(asked);
    const auto closing = std::chrono::steady_clock::now();
    Vexel_close_handle(handle);
    std::printf("stop in the %s%s: export ended %.3f s after the stop, close %.3f s\n", stop.phase,
                running ? "" : " (too late: the export had ended)", stopped, secondsSince(closing));
    std::remove(target);
  }
  return 0;
}

int stopPreview(const char* raw, int width) {
  if (!init()) return 1;
  ProcessorHandle handle = Vexel_open_handle(raw);
  if (!handle) return 1;
  const _Size_int size = Vexel_get_original_size(handle);
  const int height = size.width > 0 ? int(double(width) * size.height / size.width + 0.5) : width;
  std::atomic<bool> done{false};
  std::chrono::steady_clock::time_point returned;
  std::thread preview([&] {
    Vexel_Img img{};
    Vexel_get_processed_img(handle, &img, _Size_int{width, height});
    Vexel_Img_free(&img);
    returned = std::chrono::steady_clock::now();
    done = true;
  });
  const char* wait = std::getenv("BENCH_STOP_AFTER_MS");
  std::this_thread::sleep_for(std::chrono::milliseconds(wait ? std::atoi(wait) : 300));
  const bool running = !done.load();
  const auto asked = std::chrono::steady_clock::now();
  Vexel_stop();
  preview.join();
  std::printf("stopped preview%s: returned %.3f s after the stop\n", running ? "" : " (too late: it had ended)",
              std::chrono::duration<double>(returned - asked).count());
  Vexel_close_handle(handle);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s export <raw> <out.jpg> | preview <raw> [width] | develop <raw> [out.bin] | thumbnail <raw> | "
                 "make-dng <photo> <out.dng> <width> <height>\n", argv[0]);
    return 2;
  }
  const std::string job = argv[1];
  if (job == "make-dng" && argc >= 6) return makeDng(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]));
  if (job == "stop-close" && argc >= 4) return stopClose(argv[2], argv[3]);
  if (job == "stop-preview") return stopPreview(argv[2], argc > 3 ? std::atoi(argv[3]) : 1440);
  if (job == "thumbnail") {
    Vexel_Img thumb = Vexel_get_Thumbnail(argv[2]);
    const bool ok = thumb.data != nullptr && thumb.width > 0;
    std::printf("thumbnail %d x %d\n", thumb.width, thumb.height);
    Vexel_Img_free(&thumb);
    return ok ? 0 : 1;
  }
  elapsed();
  if (!init()) return 1;
  ProcessorHandle handle = Vexel_open_handle(argv[2]);
  if (!handle) return 1;
  std::fprintf(stderr, "opened %.2f s\n", elapsed());
  bool ok = false;
  if (job == "export" && argc >= 4) {
    _ExportSettings request;
    std::memset(&request, 0, sizeof request);
    request.sourcePath = argv[2];
    request.targetPath = argv[3];
    request.format = 2;
    request.quality = 92.f;
    request.bitsPerChannel = 8;
    ok = Vexel_img_export(handle, &request);
  } else if (job == "develop") {
    Vexel_Img img{};
    ok = Vexel_get_original_img(handle, &img, _Size_int{0, 0});
    if (ok && argc > 3) {
      std::FILE* out = std::fopen(argv[3], "wb");
      ok = out && std::fwrite(img.data, 3 * sizeof(float), std::size_t(img.width) * img.height, out) ==
                    std::size_t(img.width) * img.height;
      if (out) std::fclose(out);
    }
    Vexel_Img_free(&img);
  } else if (job == "preview") {
    const int width = argc > 3 ? std::atoi(argv[3]) : 1440;
    const _Size_int size = Vexel_get_original_size(handle);
    const int height = size.width > 0 ? int(double(width) * size.height / size.width + 0.5) : width;
    Vexel_Img img{};
    ok = Vexel_get_processed_img(handle, &img, _Size_int{width, height});
    Vexel_Img_free(&img);
  }
  std::fprintf(stderr, "%s done %.2f s\n", job.c_str(), elapsed());
  Vexel_close_handle(handle);
  std::fprintf(stderr, "closed %.2f s\n", elapsed());
  return ok ? 0 : 1;
}
