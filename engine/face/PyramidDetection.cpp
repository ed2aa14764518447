// The frontal face detector, level by level on the workers.
//
// dlib scans an image pyramid (each level made from the one above it) with several filters
// on one thread; most of a 12 MP detection is spent there. Each level's features and each
// filter only read their own level, so they run side by side. The candidates are then put
// through the same ordering and overlap suppression as in dlib's object_detector, which gives
// the same rectangles in the same order.
#include "engine/face/PyramidDetection.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

#include <tbb/task_arena.h>

#include "engine/parallel/Parallel.h"

namespace xkral {

namespace {

using Detector = dlib::frontal_face_detector;
using Scanner = Detector::image_scanner_type;
using Pyramid = Scanner::pyramid_type;
using Grid = dlib::array2d<dlib::rgb_pixel>;
using Candidates = std::vector<std::pair<double, dlib::rectangle>>;

// The number of levels the scanner itself builds for an image of this size.
unsigned long pyramidLevels(const Scanner& scanner, const Grid& grid) {
  dlib::rectangle rect = dlib::get_rect(grid);
  const Pyramid pyramid;
  unsigned long levels = 0;
  do {
    rect = pyramid.rect_down(rect);
    ++levels;
  } while (rect.width() >= scanner.get_min_pyramid_layer_width() &&
           rect.height() >= scanner.get_min_pyramid_layer_height() && levels < scanner.get_max_pyramid_levels());
  return levels;
}

}  // namespace

std::vector<dlib::rectangle> detectFrontalFaces(const Detector& detector, const Grid& grid, double adjust) {
  std::vector<dlib::rectangle> found;
  const unsigned long filters = detector.num_detectors();
  if (filters == 0 || grid.size() == 0) return found;
  const Scanner& scanner = detector.get_scanner();
  const long dimensions = scanner.get_num_dimensions();
  const unsigned long levels = pyramidLevels(scanner, grid);

  std::vector<Scanner::fhog_filterbank> banks(filters);
  std::vector<double> thresholds(filters);
  for (unsigned long i = 0; i < filters; ++i) thresholds[i] = detector.get_w(i)(dimensions);

  // candidates[level][filter], each in the level's own pixels until mapped up below.
  std::vector<std::vector<Candidates>> candidates(levels, std::vector<Candidates>(filters));

  auto scanLevel = [&](unsigned long level, std::shared_ptr<const Grid>& image) {
    Scanner one;
    one.copy_configuration(scanner);
    one.set_max_pyramid_levels(1);
    one.load(*image);
    image.reset();  // only the features are read from here on
    parallelFor(std::int64_t(filters), [&](std::int64_t i) {
      one.detect(banks[std::size_t(i)], candidates[level][std::size_t(i)], thresholds[std::size_t(i)] + adjust);
    });
  };
  // Each level is scanned as soon as it is made, while the next smaller one is made from it.
  std::function<void(unsigned long, const std::shared_ptr<const Grid>&)> chainFrom =
      [&](unsigned long level, const std::shared_ptr<const Grid>& image) {
        std::shared_ptr<const Grid> toScan = image;
        if (level + 1 >= levels) {
          scanLevel(level, toScan);
          return;
        }
        std::shared_ptr<const Grid> toShrink = image;
        parallelFor(2, [&](std::int64_t side) {
          if (side == 0) {
            scanLevel(level, toScan);
            return;
          }
          auto next = std::make_shared<Grid>();
          Pyramid()(*toShrink, *next);
          toShrink.reset();
          chainFrom(level + 1, next);
        });
      };

  // A waiting worker takes only this detection's tasks: the caller may hold a lock that
  // other work of the pool wants.
  tbb::this_task_arena::isolate([&] {
    parallelFor(std::int64_t(filters),
                [&](std::int64_t i) { banks[std::size_t(i)] = scanner.build_fhog_filterbank(detector.get_w(i)); });
    chainFrom(0, std::shared_ptr<const Grid>(&grid, [](const Grid*) {}));
  });

  const Pyramid pyramid;
  std::vector<dlib::rect_detection> all;
  for (unsigned long i = 0; i < filters; ++i) {
    Candidates dets;
    for (unsigned long level = 0; level < levels; ++level)
      for (const auto& d : candidates[level][i]) dets.emplace_back(d.first, pyramid.rect_up(d.second, level));
    std::sort(dets.rbegin(), dets.rend(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& d : dets) {
      dlib::rect_detection det;
      det.detection_confidence = d.first - thresholds[i];
      det.weight_index = i;
      det.rect = d.second;
      all.push_back(det);
    }
  }
  if (filters > 1) std::sort(all.rbegin(), all.rend());

  // Greedy suppression: a candidate that overlaps one already kept is dropped.
  const dlib::test_box_overlap& overlaps = detector.get_overlap_tester();
  std::vector<dlib::rectangle> kept;
  for (const auto& det : all) {
    const bool covered = std::any_of(kept.begin(), kept.end(), [&](const dlib::rectangle& r) { return overlaps(r, det.rect); });
    if (!covered) kept.push_back(det.rect);
  }
  return kept;
}

}  // namespace xkral
