// Previews of an opened photo through the C interface, timed as a user meets them:
//   bench_preview_run <photo> [width] [pause ms]
// "first" is asked the moment the open returns, or after the pause (a person looking at the
// original while the faces are looked for); "again" is the next preview, at strength 5, with
// the photo's faces known. Each line gives the wall time and the process's CPU time in the
// call, which holds better than the wall time on a loaded machine.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "bench/BenchTiming.h"
#include "engine/api/Vexel.h"

namespace {

using benchtiming::cpuSeconds;

bool timedPreview(const char* stage, ProcessorHandle handle, _Size_int size) {
  Vexel_Img img{};
  const double cpu = cpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  const bool ok = Vexel_get_processed_img(handle, &img, size);
  const double ms = 1000 * benchtiming::secondsSince(start);
  std::printf("%s %.1f ms, cpu %.2f s (%d x %d)%s\n", stage, ms, cpuSeconds() - cpu, img.width, img.height,
              ok ? "" : " FAILED");
  std::fflush(stdout);
  Vexel_Img_free(&img);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <photo> [width] [pause ms]\n", argv[0]);
    return 2;
  }
  const std::string data = std::string(LUMARIS_PROGRAM_DIR_FOR_BENCH) + "/data";
  if (!Vexel_init("", data.c_str(), (data + "/CamerasProfiles.plist").c_str(), "", (data + "/CameraProfiles").c_str()))
    return 1;
  ProcessorHandle handle = Vexel_open_handle(argv[1]);
  if (!handle) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  const int width = argc > 2 ? std::atoi(argv[2]) : 1440;
  const int pause = argc > 3 ? std::atoi(argv[3]) : 0;
  const _Size_int own = Vexel_get_original_size(handle);
  const int height = own.width > 0 ? int(double(width) * own.height / own.width + 0.5) : width;
  if (pause > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause));
  bool ok = timedPreview("first", handle, _Size_int{width, height});
  Vexel_update_settings(7, 5);
  ok = timedPreview("again", handle, _Size_int{width, height}) && ok;
  Vexel_close_handle(handle);
  return ok ? 0 : 1;
}
