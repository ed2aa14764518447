// A preview of a RAW photo asked right after its open and stopped a few milliseconds in, through
// the C interface: the preview meets the open's background detections and the complete
// development still under way. Prints how long the preview took to return after the stop.
//   bench_raw_stop_preview <raw> [rounds] [width] [height] [first stop ms] [last stop ms]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchTiming.h"
#include "engine/api/Vexel.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <raw> [rounds] [width] [height] [first stop ms] [last stop ms]\n", argv[0]);
    return 2;
  }
  const std::string photo = argv[1];
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;
  const _Size_int size{argc > 3 ? std::atoi(argv[3]) : 1280, argc > 4 ? std::atoi(argv[4]) : 853};
  const int first = argc > 5 ? std::max(0, std::atoi(argv[5])) : 5;
  const int last = argc > 6 ? std::max(first, std::atoi(argv[6])) : 35;
  const std::string data = std::string(LUMARIS_PROGRAM_DIR_FOR_BENCH) + "/data";
  if (!Vexel_init("", data.c_str(), (data + "/CamerasProfiles.plist").c_str(), "", (data + "/CameraProfiles").c_str()))
    return 1;
  std::vector<double> returns;
  int finished = 0;
  for (int round = 0; round < rounds; ++round) {
    const ProcessorHandle handle = Vexel_open_handle(photo.c_str());
    if (!handle) {
      std::fprintf(stderr, "cannot open %s\n", photo.c_str());
      return 1;
    }
    Vexel_Img out{};
    bool done = false;
    std::thread preview([&] { done = Vexel_get_processed_img(handle, &out, size); });
    const int stopAt = first + (last > first ? round % (last - first + 1) : 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(stopAt));
    const auto start = std::chrono::steady_clock::now();
    Vexel_stop();
    preview.join();
    returns.push_back(benchtiming::secondsSince(start));
    if (done) ++finished;  // the preview had ended before the stop
    Vexel_Img_free(&out);
    Vexel_close_handle(handle);
  }
  std::sort(returns.begin(), returns.end());
  const auto over = [&](double s) { return std::count_if(returns.begin(), returns.end(), [s](double c) { return c > s; }); };
  std::printf("returns after the stop %zu (%d finished first): median %.1f ms, longest %.1f ms, over 0.05 s %ld, "
              "over 0.2 s %ld\n",
              returns.size(), finished, 1000 * returns[returns.size() / 2], 1000 * returns.back(), long(over(0.05)),
              long(over(0.2)));
  return 0;
}
