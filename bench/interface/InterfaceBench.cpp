// One measurement in a fresh process, through the C interface of the libVexel.so given:
//   bench_interface init LIB DATA_DIR PHOTO
//                                         seconds Vexel_init takes (the data folder holds the
//                                         landmark model), and the seconds until a preview of
//                                         the photo at 64 × 48 is done (its face detection
//                                         waits for the model)
//   bench_interface thumb LIB PHOTO       seconds of Vexel_get_Thumbnail, its size and bytes
// Prints one line of numbers; compare.py runs builds alternately and takes medians.
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/BenchTiming.h"
#include "engine/api/Vexel.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from) { return benchtiming::secondsSince(from); }

template <class F>
F symbol(void* lib, const char* name) {
  void* s = dlsym(lib, name);
  if (!s) {
    std::fprintf(stderr, "no %s\n", name);
    std::exit(2);
  }
  return reinterpret_cast<F>(s);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: bench_interface init LIB DATA_DIR PHOTO | thumb LIB PHOTO\n");
    return 2;
  }
  void* lib = dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  auto init = symbol<decltype(&Vexel_init)>(lib, "Vexel_init");
  if (std::strcmp(argv[1], "init") == 0) {
    const auto start = Clock::now();
    init("", argv[3], "", "", "");
    const double returned = seconds(start);
    auto open = symbol<decltype(&Vexel_open_handle)>(lib, "Vexel_open_handle");
    auto preview = symbol<decltype(&Vexel_get_processed_img)>(lib, "Vexel_get_processed_img");
    auto release = symbol<decltype(&Vexel_Img_free)>(lib, "Vexel_Img_free");
    auto close = symbol<decltype(&Vexel_close_handle)>(lib, "Vexel_close_handle");
    double ready = returned;
    if (argc > 4) {
      ProcessorHandle h = open(argv[4]);
      Vexel_Img out{};
      if (h && preview(h, &out, _Size_int{64, 48})) ready = seconds(start);
      release(&out);
      close(h);
    }
    std::printf("%.4f %.4f\n", returned, ready);
    return 0;
  }
  if (std::strcmp(argv[1], "thumb") == 0) {
    auto thumbnail = symbol<decltype(&Vexel_get_Thumbnail)>(lib, "Vexel_get_Thumbnail");
    auto release = symbol<decltype(&Vexel_Img_free)>(lib, "Vexel_Img_free");
    init("", "", "", "", "");
    const auto start = Clock::now();
    Vexel_Img t = thumbnail(argv[3]);
    const double took = seconds(start);
    std::printf("%.4f %d %d %.1f\n", took, t.width, t.height, double(t.width) * t.height * 12 / 1048576.0);
    release(&t);
    return 0;
  }
  return 2;
}
