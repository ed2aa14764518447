// The engine road timed through the C interface alone: open, original, preview at 1080 × 720
// and export at the photo's own size, each stage once, with the peak resident memory after it.
//   bench_road <photo> [export folder] [repeats]
// The export folder defaults to the system's temporary folder; the files are removed after.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchTiming.h"
#include "engine/api/Vexel.h"

namespace {

// The figure is the high-water mark of the whole process and never falls, so a stage that needs
// less than an earlier one repeats the earlier figure.
double peakMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB on Linux
}

// The clock stops before the peak is read and the line printed, so neither counts in the stage's
// time. Flushing each line keeps the finished stages on record if a later one ends the process,
// also when the output goes to a pipe.
template <class F>
bool timed(const char* stage, F&& body) {
  const auto start = std::chrono::steady_clock::now();
  const bool ok = body();
  const double ms = 1000 * benchtiming::secondsSince(start);
  std::printf("%-26s %10.1f ms  %s  peak RSS %8.1f MiB\n", stage, ms, ok ? "ok    " : "FAILED", peakMiB());
  std::fflush(stdout);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <photo> [export folder] [repeats]\n", argv[0]);
    return 2;
  }
  const std::string photo = argv[1];
  const std::filesystem::path folder = argc > 2 ? std::filesystem::path(argv[2]) : std::filesystem::temp_directory_path();
  const int repeats = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
  const std::string data = std::string(LUMARIS_PROGRAM_DIR_FOR_BENCH) + "/data";

  std::printf("photo %s\n", photo.c_str());
  timed("init", [&] {
    return Vexel_init("", data.c_str(), (data + "/CamerasProfiles.plist").c_str(), "",
                      (data + "/CameraProfiles").c_str());
  });

  for (int round = 0; round < repeats; ++round) {
    if (repeats > 1) std::printf("-- round %d\n", round + 1);
    ProcessorHandle handle = nullptr;
    // The assignment sits inside the lambda so that the open itself is timed. A null handle ends
    // the run with code 1, since each later stage works on the handle.
    if (!timed("open", [&] { return (handle = Vexel_open_handle(photo.c_str())) != nullptr; })) return 1;
    const _Size_int size = Vexel_get_original_size(handle);
    // One side goes to double before the product, which keeps large photos out of int overflow:
    // 6000 x 4000 prints 24.0 MP.
    if (round == 0) std::printf("size %d x %d (%.1f MP)\n", size.width, size.height, size.width * double(size.height) / 1e6);

    Vexel_Img img{};
    // A size of 0 x 0 asks for the photo's own size. The same img serves three stages, so it is
    // freed after each one, before the next call fills it again.
    timed("original (own size)", [&] { return Vexel_get_original_img(handle, &img, _Size_int{0, 0}); });
    Vexel_Img_free(&img);
    timed("original 1080 x 720", [&] { return Vexel_get_original_img(handle, &img, _Size_int{1080, 720}); });
    Vexel_Img_free(&img);
    timed("preview 1080 x 720", [&] { return Vexel_get_processed_img(handle, &img, _Size_int{1080, 720}); });
    Vexel_Img_free(&img);

    struct Export {
      const char* stage;
      const char* name;
      int format, bits, compression;
    };
    const Export exports[] = {
        {"export JPEG 8 (own size)", "bench_road.jpg", 2, 8, 0},
        {"export TIFF 16 LZW (own)", "bench_road.tif", 8, 16, 2},
    };
    for (const Export& e : exports) {
      // The request takes a bare pointer to this text, so the string has to stay alive until the
      // export has returned.
      const std::string target = (folder / e.name).string();
      _ExportSettings request{};
      request.sourcePath = photo.c_str();
      request.targetPath = target.c_str();
      request.format = e.format;
      request.quality = 90;
      request.tiffCompression = e.compression;
      request.bitsPerChannel = e.bits;
      timed(e.stage, [&] { return Vexel_img_export(handle, &request); });
      // With an error code the removal does not throw when a failed export left no file, and the
      // remaining stages still run.
      std::error_code ec;
      std::filesystem::remove(target, ec);
    }
    Vexel_close_handle(handle);
  }
  return 0;
}
