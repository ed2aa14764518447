// One job of the engine road in its own process, for timing against other programs:
//   bench_road_run export <photo> <target.jpg> [quality]   open, enhance, full-size JPEG
//   bench_road_run preview <photo> [width]                 open, then one preview (timed alone)
//   bench_road_run init                                    Vexel_init alone (timed)
// Timed stages print "<stage> <milliseconds> ms" on standard output; the exit code is 0 on
// success.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/BenchTiming.h"
#include "engine/api/Vexel.h"

namespace {

double msSince(std::chrono::steady_clock::time_point start) {
  return 1000 * benchtiming::secondsSince(start);
}

bool init() {
  const std::string data = std::string(LUMARIS_PROGRAM_DIR_FOR_BENCH) + "/data";
  return Vexel_init("", data.c_str(), (data + "/CamerasProfiles.plist").c_str(), "",
                    (data + "/CameraProfiles").c_str());
}

int usage(const char* self) {
  std::fprintf(stderr, "usage: %s export <photo> <target.jpg> [quality] | preview <photo> [width] | init\n", self);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage(argv[0]);
  const std::string job = argv[1];
  if (job == "init") {
    const auto start = std::chrono::steady_clock::now();
    const bool ok = init();
    std::printf("init %.1f ms\n", msSince(start));
    return ok ? 0 : 1;
  }
  if (argc < 3) return usage(argv[0]);
  if (!init()) return 1;
  const auto opening = std::chrono::steady_clock::now();
  ProcessorHandle handle = Vexel_open_handle(argv[2]);
  std::printf("open %.1f ms\n", msSince(opening));
  if (!handle) {
    std::fprintf(stderr, "cannot open %s\n", argv[2]);
    return 1;
  }
  bool ok = false;
  if (job == "export" && argc >= 4) {
    _ExportSettings request;
    std::memset(&request, 0, sizeof request);
    request.sourcePath = argv[2];
    request.targetPath = argv[3];
    request.format = 2;
    request.quality = argc > 4 ? float(std::atof(argv[4])) : 92.f;
    request.bitsPerChannel = 8;
    const auto start = std::chrono::steady_clock::now();
    ok = Vexel_img_export(handle, &request);
    std::printf("export %.1f ms\n", msSince(start));
  } else if (job == "preview") {
    const int width = argc > 3 ? std::atoi(argv[3]) : 1440;
    const _Size_int size = Vexel_get_original_size(handle);
    const int height = size.width > 0 ? int(double(width) * size.height / size.width + 0.5) : width;
    Vexel_Img img{};
    const auto start = std::chrono::steady_clock::now();
    ok = Vexel_get_processed_img(handle, &img, _Size_int{width, height});
    std::printf("preview %.1f ms (%d x %d)\n", msSince(start), img.width, img.height);
    Vexel_Img_free(&img);
  } else {
    Vexel_close_handle(handle);
    return usage(argv[0]);
  }
  Vexel_close_handle(handle);
  return ok ? 0 : 1;
}
