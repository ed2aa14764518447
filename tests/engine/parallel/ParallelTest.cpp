// Parallel loops: every index once in every form, exceptions, nesting, range arithmetic.
#include "engine/parallel/Parallel.h"

#include <gtest/gtest.h>
#include <tbb/task.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using xkral::tasksize;
using xkral::tasksize2;

// Hit counts per index, plus a flag for any index outside [0, count).
struct Hits {
  // A negative count gives an empty record but stays negative in count, so any index at all then
  // counts as outside.
  explicit Hits(std::int64_t n) : count(n), hits(static_cast<std::size_t>(n > 0 ? n : 0)) {}
  void hit(std::int64_t i) {
    // Returning here keeps a stray index from touching memory beyond the vector; the flag
    // remembers it instead.
    if (i < 0 || i >= count) {
      outside = true;
      return;
    }
    // Relaxed order is enough because only the totals matter, and they are read after the loop has
    // returned.
    hits[static_cast<std::size_t>(i)].fetch_add(1, std::memory_order_relaxed);
  }
  // Empty when every index was hit exactly once, else the first offending index.
  std::string check() const {
    if (outside) return "an index outside the range";
    for (std::size_t i = 0; i < hits.size(); ++i)
      if (hits[i].load() != 1) return "index " + std::to_string(i) + " hit " + std::to_string(hits[i].load()) + " times";
    return {};
  }
  std::int64_t count;
  // Atomics can be neither copied nor moved, so the vector gets its final size in the constructor
  // and must not grow.
  std::vector<std::atomic<int>> hits;
  std::atomic<bool> outside{false};
};

// Namespace-scope bodies (the `taskx` kind).
struct RangeBody2 {
  // Not owned. Copies of the body count into the same record, and the pointer may be null only
  // when no index is going to be passed.
  Hits* h;
  void operator()(const tasksize2& r) const {
    for (std::int32_t i = r.begin; i < r.end; ++i) h->hit(i);
  }
};

// One signature for launchers of different index types, so that the same tests can run them all.
// Each entry converts the 64-bit count to its own type, so a count must fit in 32 bits for the i32
// forms.
struct Form {
  const char* name;
  std::function<void(std::int64_t, Hits&)> launch;
};

const Form kForms[] = {
    {"parallelFor", [](std::int64_t n, Hits& h) { xkral::parallelFor(n, [&](std::int64_t i) { h.hit(i); }); }},
    {"parallelForRange",
     [](std::int64_t n, Hits& h) {
       xkral::parallelForRange(n, [&](std::int64_t b, std::int64_t e) {
         for (auto i = b; i < e; ++i) h.hit(i);
       });
     }},
    {"u64Index",
     [](std::int64_t n, Hits& h) {
       auto body = [&](std::uint64_t i) { h.hit(static_cast<std::int64_t>(i)); };
       xkral::taskz<decltype(body)>::run(static_cast<std::uint64_t>(n), body);
     }},
    {"i32Index",
     [](std::int64_t n, Hits& h) {
       auto body = [&](std::int32_t i) { h.hit(i); };
       xkral::parallelFor32(static_cast<std::int32_t>(n), body);
     }},
    {"i32Range", [](std::int64_t n, Hits& h) { xkral::taskx<RangeBody2, tasksize2>::run(static_cast<std::int32_t>(n), RangeBody2{&h}); }},
    {"i32IndexOver64BitRange",
     [](std::int64_t n, Hits& h) {
       auto body = [&](std::int32_t i) { h.hit(i); };
       // The range counts in 64 bits while the body takes a 32-bit index, so this covers the
       // narrowing between the two.
       xkral::taskz<decltype(body), tasksize, std::int32_t>::run(static_cast<std::uint64_t>(n), body);
     }},
};

// Points into kForms, which lives as long as the program, so copies of a case stay valid.
struct CoverageCase {
  const Form* form;
  std::int64_t count;
};

std::ostream& operator<<(std::ostream& os, const CoverageCase& c) { return os << c.form->name << "/" << c.count; }

// Pairs every form with every count: six forms and five counts give 30 cases. 0 and 1 are the
// counts that cannot be split, 7 splits unevenly.
std::vector<CoverageCase> coverageCases() {
  std::vector<CoverageCase> cases;
  for (const Form& f : kForms)
    for (std::int64_t n : {0, 1, 2, 7, 1000000}) cases.push_back({&f, n});
  return cases;
}

class LoopCoverage : public ::testing::TestWithParam<CoverageCase> {};

TEST_P(LoopCoverage, EveryIndexExactlyOnce) {
  Hits h(GetParam().count);
  GetParam().form->launch(GetParam().count, h);
  EXPECT_EQ(h.check(), "");
}

TEST_P(LoopCoverage, EveryIndexExactlyOnceOnASingleThread) {
  Hits h(GetParam().count);
  // An arena with one slot admits no worker, so the calling thread must run every slice itself,
  // including those split off for others.
  tbb::task_arena one(1);
  one.execute([&] { GetParam().form->launch(GetParam().count, h); });
  EXPECT_EQ(h.check(), "");
}

INSTANTIATE_TEST_SUITE_P(All, LoopCoverage, ::testing::ValuesIn(coverageCases()),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, hence no
                           // slash as in the printed form.
                           return std::string(info.param.form->name) + "_" + std::to_string(info.param.count);
                         });

TEST(ParallelLoop, SingleThreadRunsOnTheLaunchingThread) {
  tbb::task_arena one(1);
  one.execute([] {
    // Taken inside the arena, so that it is the thread that really launches the loop.
    const auto launcher = std::this_thread::get_id();
    std::atomic<int> elsewhere{0};
    xkral::parallelFor(10000, [&](std::int64_t) {
      if (std::this_thread::get_id() != launcher) ++elsewhere;
    });
    EXPECT_EQ(elsewhere.load(), 0);
  });
}

TEST(ParallelLoop, CountsBelowZeroPassNothing) {
  std::atomic<int> calls{0};
  xkral::parallelFor(-5, [&](std::int64_t) { ++calls; });
  xkral::parallelForRange(-1, [&](std::int64_t, std::int64_t) { ++calls; });
  xkral::parallelFor32(INT32_MIN, [&](std::int32_t) { ++calls; });
  // The null record makes a wrongly passed non-empty range crash instead of going unnoticed.
  xkral::taskx<RangeBody2, tasksize2>::run(-7, RangeBody2{nullptr});
  EXPECT_EQ(calls.load(), 0);
}

TEST(ParallelLoop, FirstLastFormPassesFirstToLastMinusOne) {
  struct Case {
    std::uint64_t first, last;
  };
  const std::uint64_t top = UINT64_MAX;
  // Equal and reversed bounds must pass nothing. The last case ends at the largest 64-bit value
  // and expects top - 3, top - 2 and top - 1; a counter stepping past its end would wrap to 0
  // there.
  for (const Case c : {Case{5, 10}, Case{10, 10}, Case{10, 5}, Case{0, 1}, Case{top - 3, top}}) {
    std::mutex m;
    std::vector<std::uint64_t> seen;
    auto body = [&](std::uint64_t i) {
      // The body runs on several threads at once and the vector is not made for that. The order of
      // arrival is open too, so the list is sorted before it is compared.
      std::lock_guard<std::mutex> lock(m);
      seen.push_back(i);
    };
    xkral::taskx<decltype(body)>::run(c.first, c.last, body);
    std::sort(seen.begin(), seen.end());
    std::vector<std::uint64_t> expected;
    for (std::uint64_t i = c.first; i < c.last; ++i) expected.push_back(i);
    EXPECT_EQ(seen, expected) << c.first << ".." << c.last;
  }
  // The range form of the same launcher gets sub-ranges of [first, last) itself.
  std::atomic<std::uint64_t> covered{0};
  std::atomic<bool> outside{false};
  auto ranges = [&](std::uint64_t b, std::uint64_t e) {
    if (b < top - 1000 || e > top) outside = true;
    // Adds lengths only: slices of 400 and 600 give the expected 1000 however the range was cut.
    covered += e - b;
  };
  xkral::taskx<decltype(ranges)>::run(top - 1000, top, ranges);
  EXPECT_FALSE(outside.load());
  EXPECT_EQ(covered.load(), 1000u);

  Hits h(20);
  xkral::parallelFor(-3, 20, [&](std::int64_t i) { h.hit(i); });
  // -3..-1 fall outside the record and set its flag; 0..19 are hit once each.
  EXPECT_TRUE(h.outside.load());
  for (std::size_t i = 0; i < 20; ++i) EXPECT_EQ(h.hits[i].load(), 1);
}

TEST(ParallelLoop, FixedCountsPassExactlyTheirIndices) {
  // The count is a template argument in these forms, so each size is an instantiation of its own
  // and gets its own record.
  Hits h8(8), h64(64), h16383(16383);
  xkral::parallelForFixed<8>([&](std::int64_t i) { h8.hit(i); });
  xkral::parallelForFixed<64>([&](std::int64_t i) { h64.hit(i); });
  auto body = [&](std::int32_t i) { h16383.hit(i); };
  xkral::taskz<decltype(body), tasksize2>::runFixed<16383>(body);
  EXPECT_EQ(h8.check(), "");
  EXPECT_EQ(h64.check(), "");
  EXPECT_EQ(h16383.check(), "");
}

TEST(ParallelLoop, TileLauncherWidensItsCountAndIgnoresCountsBelowOne) {
  for (std::int32_t n : {-3, 0, 1, 5, 300}) {
    // For -3 and 0 the record is empty and any call would set the outside flag, so an empty result
    // shows that the body never ran.
    Hits h(n);
    xkral::runTileTasks(n, [&](std::uint64_t tile) { h.hit(static_cast<std::int64_t>(tile)); });
    EXPECT_EQ(h.check(), "") << n;
  }
}

TEST(ParallelLoop, RangeFormAtTheI32LimitCoversTheRangeWithoutOverflow) {
  std::atomic<std::int64_t> total{0};
  std::atomic<bool> bad{false};
  // Sums slice lengths instead of recording hits, since a four-byte counter for each of the
  // 2147483647 indices would take about 8 GiB.
  struct Body {
    std::atomic<std::int64_t>* total;
    std::atomic<bool>* bad;
    void operator()(const tasksize2& r) const {
      // An end that overflowed would turn negative and fall below its begin, which this catches
      // along with empty slices.
      if (r.begin < 0 || r.end <= r.begin) *bad = true;
      // Widened before the subtraction, so that the difference is computed in 64 bits.
      total->fetch_add(static_cast<std::int64_t>(r.end) - r.begin);
    }
  };
  xkral::taskz<Body, tasksize2>::run(INT32_MAX, Body{&total, &bad});
  EXPECT_FALSE(bad.load());
  EXPECT_EQ(total.load(), static_cast<std::int64_t>(INT32_MAX));
}

// --- Exceptions

struct Marker {
  // Not derived from std::exception, so catching it shows that the loop passes on any type. The
  // index tells which throw arrived.
  std::int64_t index;
};

// A loop shape that calls step(i) for every i in [0, count).
struct ThrowCase {
  const char* name;
  std::function<void(std::int64_t count, const std::function<void(std::int64_t)>& step)> launch;
};

std::ostream& operator<<(std::ostream& os, const ThrowCase& c) { return os << c.name; }

const ThrowCase kThrowCases[] = {
    {"index", [](std::int64_t n, const auto& step) { xkral::parallelFor(n, [&](std::int64_t i) { step(i); }); }},
    {"range",
     [](std::int64_t n, const auto& step) {
       xkral::parallelForRange(n, [&](std::int64_t b, std::int64_t e) {
         for (auto i = b; i < e; ++i) step(i);
       });
     }},
    {"i32",
     [](std::int64_t n, const auto& step) {
       xkral::parallelFor32(static_cast<std::int32_t>(n), [&](std::int32_t i) { step(i); });
     }},
    {"innerLoop",
     [](std::int64_t n, const auto& step) {
       // Covers the whole range only when the count is a multiple of 1000. Index 500000 is reached
       // as i = 500, j = 0, so the exception has to cross both loops.
       xkral::parallelFor(n / 1000, [&](std::int64_t i) {
         xkral::parallelFor(1000, [&](std::int64_t j) { step(i * 1000 + j); });
       });
     }},
};

class LoopException : public ::testing::TestWithParam<ThrowCase> {};

TEST_P(LoopException, ReachesTheCallerUnchangedAndStopsTheLoop) {
  constexpr std::int64_t kCount = 1000000;
  // Asks the group of the innermost running task, which in the nested shape is that of the inner
  // loop. There may be no group, hence the null check.
  const auto cancelled = [] {
    tbb::task_group_context* context = tbb::task::current_context();
    return context && context->is_group_execution_cancelled();
  };
  for (std::int64_t at : {std::int64_t{0}, kCount / 2}) {
    std::atomic<std::int64_t> visited{0};
    std::atomic<bool> thrown{false};
    // Bounds the wait below, so a loop that is never cancelled fails the test instead of hanging
    // it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool caught = false;
    try {
      GetParam().launch(kCount, [&](std::int64_t i) {
        ++visited;
        if (i == at) {
          // Set before the throw, because nothing after the throw runs and the waiting threads
          // need it.
          thrown = true;
          throw Marker{i};
        }
        // Index 0 runs first on the launching thread; holding the others until their loop is
        // cancelled makes "stops early" independent of how the threads are scheduled (a thrower
        // preempted between its throw and the cancellation would let the others run on).
        if (at == 0)
          while (!(thrown.load() && cancelled()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
      });
    } catch (const Marker& m) {
      caught = true;
      EXPECT_EQ(m.index, at);
    }
    EXPECT_TRUE(caught) << "throw at " << at;
    // Only the throw at index 0 has a bound on the visits. By the time the middle index throws,
    // other threads may rightly have done most of the range.
    if (at == 0) {
      EXPECT_LT(visited.load(), kCount / 2) << "the loop went on after its exception";
    }
  }
  // The loop can run again, completely.
  std::atomic<std::int64_t> visited{0};
  // Must visit all 1000000 indices, so no cancellation may linger from the loops that threw.
  GetParam().launch(kCount, [&](std::int64_t) { ++visited; });
  EXPECT_EQ(visited.load(), kCount);
}

INSTANTIATE_TEST_SUITE_P(All, LoopException, ::testing::ValuesIn(kThrowCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ParallelLoop, StandardExceptionKeepsItsTypeAndText) {
  try {
    xkral::parallelFor(1000, [](std::int64_t i) {
      if (i == 999) throw std::out_of_range("row 999");
    });
    FAIL() << "nothing thrown";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "row 999");
  }
}

TEST(ParallelLoop, NestedLoopsVisitEveryPairAndInnerExceptionsReachTheOuterBodyFirst) {
  constexpr int kOuter = 64, kInner = 1000;
  Hits h(kOuter * kInner);
  std::atomic<int> caughtInBody{0};
  xkral::parallelFor(kOuter, [&](std::int64_t i) {
    try {
      xkral::parallelFor(kInner, [&](std::int64_t j) {
        if (i == 5 && j == 3) throw std::runtime_error("inner");
        // The throw leaves an unknown part of row 5 visited, so that row is not recorded here. It
        // is filled in after the catch, which brings every index to exactly one hit if the outer
        // loop carried on.
        if (i != 5) h.hit(i * kInner + j);
      });
    } catch (const std::runtime_error&) {
      ++caughtInBody;
    }
    if (i == 5)
      for (int j = 0; j < kInner; ++j) h.hit(i * kInner + j);
  });
  // Only outer index 5 throws, and its inner loop hands over a single exception.
  EXPECT_EQ(caughtInBody.load(), 1);
  EXPECT_EQ(h.check(), "");
}

// --- Range arithmetic

struct Range2Case {
  // The mid is where a split must cut: begin plus half the size, rounded down. For -5..5 that is
  // -5 + 5 = 0; for the three indices below INT32_MAX the left part gets one and the right two.
  // Rows that are not divisible leave it unused.
  std::int32_t begin, end;
  std::uint64_t size;
  bool divisible;
  std::int32_t mid;
};

TEST(RangeTypes, I32RangeArithmeticNearTheLimits) {
  const Range2Case cases[] = {
      {0, 0, 0, false, 0},
      {0, 1, 1, false, 0},
      {0, 2, 2, true, 1},
      {0, INT32_MAX, 2147483647u, true, 1073741823},
      {INT32_MAX - 3, INT32_MAX, 3, true, INT32_MAX - 2},
      {INT32_MIN, INT32_MIN + 4, 4, true, INT32_MIN + 2},
      {-5, 5, 10, true, 0},
      // The full span: its 32-bit difference read as unsigned, the midpoint wrapping to -1.
      {INT32_MIN, INT32_MAX, 4294967295u, true, -1},
  };
  for (const auto& c : cases) {
    tasksize2 r(c.begin, c.end);
    EXPECT_EQ(r.size(), c.size) << c.begin << ".." << c.end;
    EXPECT_EQ(r.is_divisible(), c.divisible) << c.begin << ".." << c.end;
    EXPECT_EQ(r.empty(), !(c.begin < c.end));
    if (!c.divisible) continue;
    // The splitting constructor shrinks r to the left part and takes the right part itself, so the
    // checks compare with the case and not with the old r.
    tasksize2 right(r, tbb::split());
    EXPECT_EQ(r.begin, c.begin);
    EXPECT_EQ(r.end, c.mid);
    EXPECT_EQ(right.begin, c.mid);
    EXPECT_EQ(right.end, c.end);
    EXPECT_EQ(right.grain, 1u);
  }
}

TEST(RangeTypes, U64RangeArithmeticNearTheLimits) {
  struct Case {
    std::uint64_t begin, end, size, mid;
    bool divisible;
  };
  const std::uint64_t top = UINT64_MAX;
  // Near the top, adding begin and end would overflow 64 bits, so the midpoint has to come from
  // begin plus half the difference: for top - 4..top that is top - 4 + 2 = top - 2.
  const Case cases[] = {
      {0, 0, 0, 0, false},
      {0, 1, 1, 0, false},
      {0, 7, 7, 3, true},
      {top - 1, top, 1, 0, false},
      {top - 4, top, 4, top - 2, true},
      {0, top, top, top / 2, true},
  };
  for (const auto& c : cases) {
    tasksize r(c.begin, c.end);
    EXPECT_EQ(r.size(), c.size);
    EXPECT_EQ(r.is_divisible(), c.divisible);
    if (!c.divisible) continue;
    tasksize right(r, tbb::split());
    EXPECT_EQ(r.end, c.mid);
    EXPECT_EQ(right.begin, c.mid);
    EXPECT_EQ(right.end, c.end);
  }
  // A larger grain keeps a range whole.
  EXPECT_FALSE(tasksize(0, 8, 8).is_divisible());
  // A range divides only when its size exceeds the grain: 8 indices with grain 8 stay whole, 9 may
  // split.
  EXPECT_TRUE(tasksize(0, 9, 8).is_divisible());
}

}  // namespace
