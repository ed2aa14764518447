// The close of a RAW photo right after its threaded export was stopped, through the C
// interface: the export is stopped a few milliseconds in (while the open's background
// detections still run) and the handle closed as soon as the export has ended. Prints how long the closes took.
//   bench_raw_stop_close <raw> [rounds] [first stop ms] [last stop ms]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchTiming.h"
#include "engine/api/Vexel.h"

namespace {
double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <raw> [rounds] [first stop ms] [last stop ms]\n", argv[0]);
    return 2;
  }
  const std::string photo = argv[1];
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100;
  const int first = argc > 3 ? std::max(0, std::atoi(argv[3])) : 5;
  const int last = argc > 4 ? std::max(first, std::atoi(argv[4])) : 35;
  const std::string data = std::string(LUMARIS_PROGRAM_DIR_FOR_BENCH) + "/data";
  if (!Vexel_init("", data.c_str(), (data + "/CamerasProfiles.plist").c_str(), "", (data + "/CameraProfiles").c_str()))
    return 1;
  const std::string target = "/tmp/bench_raw_stop_close_" + std::to_string(::getpid()) + ".png";
  std::vector<double> closes, waits;
  for (int round = 0; round < rounds; ++round) {
    const ProcessorHandle handle = Vexel_open_handle(photo.c_str());
    if (!handle) {
      std::fprintf(stderr, "cannot open %s\n", photo.c_str());
      return 1;
    }
    _ExportSettings request;
    std::memset(&request, 0, sizeof request);
    request.sourcePath = photo.c_str();
    request.targetPath = target.c_str();
    request.format = 5;
    request.bitsPerChannel = 8;
    Vexel_thread_img_export(handle, &request);
    const int stopAt = first + (last > first ? round % (last - first + 1) : 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(stopAt));
    Vexel_stop();
    // The stopped export lets go of its turn (and of the photo) first: the close then lets go
    // of the photo's last share.
    while (Vexel_get_schedule() != 0 && Vexel_get_schedule() != 100)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto start = std::chrono::steady_clock::now();
    const double cpu = threadSeconds();
    Vexel_close_handle(handle);
    closes.push_back(benchtiming::secondsSince(start));
    // What the close spent waiting rather than working.
    waits.push_back(closes.back() - (threadSeconds() - cpu));
  }
  std::remove(target.c_str());
  for (std::vector<double>* v : {&closes, &waits}) {
    std::sort(v->begin(), v->end());
    const auto over = [&](double s) { return std::count_if(v->begin(), v->end(), [s](double c) { return c > s; }); };
    std::printf("%s %zu: median %.1f ms, longest %.1f ms, over 0.05 s %ld, over 0.2 s %ld\n",
                v == &closes ? "closes" : "waits in them", v->size(), 1000 * (*v)[v->size() / 2], 1000 * v->back(),
                long(over(0.05)), long(over(0.2)));
  }
  return 0;
}
