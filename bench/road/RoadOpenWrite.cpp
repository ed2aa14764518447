// The open and the JPEG write of the road, alone, the direct libjpeg paths against the image
// library's, alternating in one process; medians of the wall times and of the CPU times.
//   bench_road_open_write <photo.jpg> [runs]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchTiming.h"
#include "engine/io/ExportWriter.h"
#include "engine/io/ImageMagicReader.h"
#include "engine/io/ImageStatus.h"
#include "engine/io/JpegDirect.h"

using namespace xkral;

namespace {

// Wall and CPU times of one stage on one path, one entry per run in both lists.
struct Times {
  std::vector<double> wall, cpu;
  void add(double w, double c) {
    wall.push_back(w);
    cpu.push_back(c);
  }
  // The list comes by value, so sorting leaves the recorded order alone. An even count gives the
  // upper of the two middle values: of four runs, the third smallest.
  static double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
  }
};

template <class F>
void timed(Times& t, F&& body) {
  const benchtiming::RunTime run = benchtiming::timeRun(body);
  t.add(run.wall, run.cpu);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <photo.jpg> [runs]\n", argv[0]);
    return 2;
  }
  const std::string photo = argv[1];
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const std::string target = "/tmp/bench_road_open_write.jpg";
  // Index 1 holds the direct path and index 0 the library's, the same 1 and 0 that `direct` takes
  // in the loop.
  Times open[2], write[2];
  for (int r = 0; r < runs; ++r)
    for (int direct = 1; direct >= 0; --direct) {
      // Set before the open and left alone until after the write, so both stages of a pass run on
      // the same path.
      useDirectJpeg(direct != 0);
      ImageMagicReader reader;
      int64_t status = 0;
      timed(open[direct], [&] { status = reader.openImage(photo, kNativeSize); });
      if (status != kImageOk) {
        std::fprintf(stderr, "cannot open %s\n", photo.c_str());
        return 1;
      }
      // Fetching the picture and filling the parameters happen between the two timed calls, so
      // their cost counts in neither the open nor the write.
      const ImageRGBPtr picture = reader.image()->getImage(kNativeSize, kWholeImage);
      auto p = std::make_shared<ExportParameters>();
      p->outputPath = target;
      p->format = 2;
      p->quality = 92;
      timed(write[direct], [&] { exportImage(picture, p); });
    }
  std::remove(target.c_str());
  std::printf("%-22s %12s %12s %12s %12s\n", "", "direct wall", "direct CPU", "library wall", "library CPU");
  // Each array decays to a pointer to its first element, so t[1] and t[0] reach the direct and the
  // library times in the order of the printed heading.
  for (const auto& [name, t] : {std::pair<const char*, Times*>{"open", open}, {"JPEG q92 write", write}})
    std::printf("%-22s %10.3f s %10.3f s %10.3f s %10.3f s\n", name, Times::median(t[1].wall), Times::median(t[1].cpu),
                Times::median(t[0].wall), Times::median(t[0].cpu));
  return 0;
}
