// engine/parallel/Parallel.h: the engine's parallel loops.
//
// Every loop over rows, pixels, tiles or table entries is one instance of `taskx` (or `taskz`,
// the same template for body types declared inside a function or a class) over one of the two
// ranges `tasksize` (64-bit indices) and `tasksize2` (32-bit indices). A loop hands each index
// of [0, count) to its body exactly once: one index at a time (index form) or as whole
// sub-ranges (range form). The launching thread waits inside the loop and takes part in it;
// loops may nest; the first exception of a body cancels the loop and is rethrown to the
// launcher's caller as the same exception. A loop whose task group was cancelled from outside
// (a close or a stop) throws WorkCancelled when it returns, so no code after it reads the
// indices it skipped.
//
// Splitting and load balancing are TBB's auto partitioner (adaptive split budget, range pool of
// 8, initial depth limit 5) driven through tbb::parallel_for; the loop's own bound
// task_group_context carries cancellation and the exception.
//
//   xkral::parallelFor(h, [&](std::int64_t y) { row(y); });
//   xkral::parallelForRange(n, [&](std::int64_t b, std::int64_t e) { convert(b, e); });
#pragma once

#include <cstdint>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

namespace xkral {

/** Thrown by a loop whose task group was cancelled: it skipped some of its indices. */
class WorkCancelled : public std::runtime_error {
public:
  WorkCancelled() : std::runtime_error("work cancelled") {}
};

/** Range of 64-bit indices [begin, end). Divisible while it holds more than `grain` indices;
 *  a split keeps [begin, mid) and gives the new range [mid, end). */
struct tasksize {
  using index_type = std::uint64_t;
  using count_type = std::uint64_t;

  std::uint64_t end = 0;
  std::uint64_t begin = 0;
  std::uint64_t grain = 1;

  tasksize() = default;
  tasksize(std::uint64_t b, std::uint64_t e, std::uint64_t g = 1) : end(e), begin(b), grain(g) {}
  // TBB's splitting constructor: this becomes the right half, r keeps the left half.
  tasksize(tasksize& r, tbb::split) : end(r.end), begin(r.midpoint()), grain(r.grain) { r.end = begin; }

  std::uint64_t size() const { return end - begin; }
  bool empty() const { return !(begin < end); }
  bool is_divisible() const { return grain < size(); }
  std::uint64_t midpoint() const { return begin + (end - begin) / 2; }
};

/** Range of 32-bit indices [begin, end). Its size is the 32-bit difference read as unsigned,
 *  and its midpoint is computed in 32 bits (wrapping, never undefined). */
struct tasksize2 {
  using index_type = std::int32_t;
  using count_type = std::int32_t;

  std::int32_t end = 0;
  std::int32_t begin = 0;
  std::uint64_t grain = 1;

  tasksize2() = default;
  tasksize2(std::int32_t b, std::int32_t e, std::uint64_t g = 1) : end(e), begin(b), grain(g) {}
  tasksize2(tasksize2& r, tbb::split) : end(r.end), begin(r.midpoint()), grain(r.grain) { r.end = begin; }

  std::uint64_t size() const {
    return static_cast<std::uint32_t>(static_cast<std::uint32_t>(end) - static_cast<std::uint32_t>(begin));
  }
  bool empty() const { return !(begin < end); }
  bool is_divisible() const { return grain < size(); }
  std::int32_t midpoint() const {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(begin) +
                                     static_cast<std::uint32_t>(size() / 2));
  }
};

namespace parallel_detail {

// The range form takes either (begin, end) in the loop's index type or the range itself.
template <class Body, class Range, class Index>
constexpr bool kTakesBeginEnd = std::is_invocable_v<const Body&, Index, Index>;
template <class Body, class Range, class Index>
constexpr bool kTakesIndex = !kTakesBeginEnd<Body, Range, Index> && std::is_invocable_v<const Body&, Index>;
template <class Body, class Range, class Index>
constexpr bool kTakesRange = !kTakesBeginEnd<Body, Range, Index> && !kTakesIndex<Body, Range, Index> &&
                             std::is_invocable_v<const Body&, const Range&>;

// offset + i in the index type; unsigned arithmetic wraps like the 32-bit or 64-bit index
// type, without signed-overflow UB.
template <class Index, class I>
inline Index shifted(Index offset, I i, Index step = Index(1)) {
  using U = std::make_unsigned_t<Index>;
  return static_cast<Index>(static_cast<U>(offset) + static_cast<U>(i) * static_cast<U>(step));
}

// Index form: every task shares the caller's body through one pointer, an offset and a step.
template <class Body, class Range, class Index>
struct IndexPart {
  const Body* body;
  Index offset;
  Index step;
  void operator()(const Range& r) const {
    for (auto i = r.begin; i < r.end; ++i) (*body)(shifted(offset, i, step));
  }
};

// Range form: each task holds its own copy of the body object.
template <class Body, class Range, class Index>
struct RangePart {
  Body body;
  Index offset;
  void operator()(const Range& r) const {
    if constexpr (kTakesBeginEnd<Body, Range, Index>) {
      body(shifted(offset, r.begin), shifted(offset, r.end));
    } else {
      // With a zero offset the body sees the loop's own range.
      Range moved(r);
      moved.begin = static_cast<decltype(moved.begin)>(shifted(offset, r.begin));
      moved.end = static_cast<decltype(moved.end)>(shifted(offset, r.end));
      body(static_cast<const Range&>(moved));
    }
  }
};

// Loops launched on this thread while above 0 run in place (see serially()).
inline thread_local int serialDepth = 0;

}  // namespace parallel_detail

/** Runs make() and returns its result, with every loop it launches on this thread run in place
 *  on this thread. For the initialisers of function-local statics: a thread that waits in a
 *  parallel loop takes other tasks meanwhile, and a task that reaches the same static waits for
 *  its initialisation for ever.
 *    static const Table table = serially([] { return buildTable(); });  */
template <class F>
decltype(auto) serially(F&& make) {
  struct Scope {
    Scope() { ++parallel_detail::serialDepth; }
    ~Scope() { --parallel_detail::serialDepth; }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
  } scope;
  return make();
}

/** Runs work() with this thread, while it waits inside work()'s loops, taking only tasks of those
 *  loops. For coarse tasks that hold a workspace each: a waiting thread that picked up a sibling
 *  task would hold two workspaces and leave its own loop waiting behind the sibling. */
template <class F>
decltype(auto) isolated(F&& work) {
  return tbb::this_task_arena::isolate(std::forward<F>(work));
}

/** A parallel loop: body type, range type and the index type the body takes (the range's own
 *  by default; one loop runs i32 indices over a 64-bit range). All launchers are static. */
template <class Body, class Range = tasksize, class Index = typename Range::index_type>
class taskx {
  static_assert(std::is_integral_v<Index>, "loop indices are integers");
  static constexpr bool kIndexForm = parallel_detail::kTakesIndex<Body, Range, Index>;
  static constexpr bool kRangeForm = parallel_detail::kTakesBeginEnd<Body, Range, Index> ||
                                     parallel_detail::kTakesRange<Body, Range, Index>;
  static_assert(kIndexForm || kRangeForm,
                "a loop body takes one index, (begin, end), or the range");

 public:
  using range_type = Range;
  using count_type = typename Range::count_type;

  /** Count form: runs the body over [0, count); a count of 0 (or below 0 for 32-bit loops)
   *  returns at once without calling it. */
  static void run(count_type count, const Body& body) {
    if (!(count > 0)) return;
    launch(Range(0, count, 1), Index(0), body);
  }

  /** First/last form: runs the body over [first, last); nothing when last <= first. */
  static void run(Index first, Index last, const Body& body) {
    if (!(first < last)) return;
    using U = std::make_unsigned_t<Index>;
    const auto count = static_cast<count_type>(static_cast<U>(last) - static_cast<U>(first));
    launch(Range(0, count, 1), first, body);
  }

  /** Fixed form: the count is a constant of the loop (8, 64 or 16383 in the engine). */
  template <count_type N>
  static void runFixed(const Body& body) {
    static_assert(N > 0, "a fixed loop has at least one index");
    launch(Range(0, N, 1), Index(0), body);
  }

 private:
  static void launch(const Range& range, Index offset, const Body& body) {
    if (parallel_detail::serialDepth > 0) {
      if constexpr (kIndexForm) {
        parallel_detail::IndexPart<Body, Range, Index>{&body, offset, Index(1)}(range);
      } else {
        parallel_detail::RangePart<Body, Range, Index>{body, offset}(range);
      }
      return;
    }
    // Bound: joins the cancellation tree of the task this thread runs, so loops nest and a
    // cancelled outer loop also ends the inner one. oneTBB carries the exact exception.
    tbb::task_group_context context(tbb::task_group_context::bound);
    if constexpr (kIndexForm) {
      const parallel_detail::IndexPart<Body, Range, Index> part{&body, offset, Index(1)};
      tbb::parallel_for(range, part, tbb::auto_partitioner(), context);
    } else {
      const parallel_detail::RangePart<Body, Range, Index> part{body, offset};
      tbb::parallel_for(range, part, tbb::auto_partitioner(), context);
    }
    if (context.is_group_execution_cancelled()) throw WorkCancelled();
  }
};

/** The same loop as `taskx`, for body types declared inside a function or a class. */
template <class Body, class Range = tasksize, class Index = typename Range::index_type>
class taskz : public taskx<Body, Range, Index> {};

/** Runs body(i) for every i in [0, count), each once; nothing for count <= 0. */
template <class Body>
void parallelFor(std::int64_t count, const Body& body) {
  if (count <= 0) return;
  taskz<Body, tasksize, std::int64_t>::run(static_cast<std::uint64_t>(count), body);
}

/** Runs body(begin, end) over sub-ranges that cover [0, count) exactly once. */
template <class Body>
void parallelForRange(std::int64_t count, const Body& body) {
  if (count <= 0) return;
  taskz<Body, tasksize, std::int64_t>::run(static_cast<std::uint64_t>(count), body);
}

/** Runs body(i) for every i in [first, last), each once; nothing when last <= first. */
template <class Body>
void parallelFor(std::int64_t first, std::int64_t last, const Body& body) {
  if (!(first < last)) return;
  taskz<Body, tasksize, std::int64_t>::run(first, last, body);
}

/** The 32-bit loop (`tasksize2`): body(std::int32_t i) for i in [0, count). */
template <class Body>
void parallelFor32(std::int32_t count, const Body& body) {
  taskz<Body, tasksize2>::run(count, body);
}

/** A loop whose count is a constant: body(i) for i in [0, N). */
template <std::int64_t N, class Body>
void parallelForFixed(const Body& body) {
  taskz<Body, tasksize, std::int64_t>::template runFixed<static_cast<std::uint64_t>(N)>(body);
}

/** Launcher of tile tasks: body(std::uint64_t tile) for tiles [0, count) of a 32-bit count,
 *  widened to 64 bits; nothing for count <= 0. */
template <class Body>
void runTileTasks(std::int32_t count, const Body& body) {
  if (count <= 0) return;
  taskx<Body, tasksize>::run(static_cast<std::uint64_t>(count), body);
}

}  // namespace xkral
