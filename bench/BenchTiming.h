#pragma once
// How the benchmarks time a run: wall seconds on the steady clock and the process's
// processor seconds (every thread, user and system), for one run or the best of several.
#include <time.h>

#include <algorithm>
#include <chrono>

namespace benchtiming {

/** The process's processor seconds so far: on a loaded machine they hold better than wall
 *  time, since a worker waiting for a core costs none. */
inline double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

/** Wall seconds since `from`. */
inline double secondsSince(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

/** Wall and processor seconds of one run. */
struct RunTime {
  double wall = 0;
  double cpu = 0;
};

template <class F>
RunTime timeRun(F&& run) {
  const double c0 = cpuSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  run();
  const double wall = secondsSince(t0);
  return {wall, cpuSeconds() - c0};
}

/** The least wall time and the least processor time of the runs added, each on its own. */
struct BestTimes {
  double wall = 1e30;
  double cpu = 1e30;
  void add(const RunTime& t) {
    wall = std::min(wall, t.wall);
    cpu = std::min(cpu, t.cpu);
  }
};

/** BestTimes of `repetitions` runs. */
template <class F>
BestTimes bestTimes(int repetitions, F&& run) {
  BestTimes best;
  for (int i = 0; i < repetitions; ++i) best.add(timeRun(run));
  return best;
}

/** The fastest of `repetitions` runs by wall time, with that run's processor time;
 *  `prepare` runs untimed before each. */
template <class F, class P>
RunTime fastestRun(int repetitions, F&& run, P&& prepare) {
  RunTime best{1e30, 0};
  for (int i = 0; i < repetitions; ++i) {
    prepare();
    const RunTime t = timeRun(run);
    if (t.wall < best.wall || (t.wall == best.wall && t.cpu < best.cpu)) best = t;
  }
  return best;
}

template <class F>
RunTime fastestRun(int repetitions, F&& run) {
  return fastestRun(repetitions, run, [] {});
}

}  // namespace benchtiming
