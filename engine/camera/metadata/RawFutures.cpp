// The waits for background tasks: those that a stop ends, and those that nobody wants the
// result of any more.
#include "engine/camera/metadata/RawFutures.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include <tbb/task.h>

namespace xkral {

namespace {

// At the end of the process the waits still under way are given this long.
constexpr auto kExitGrace = std::chrono::seconds(5);

// The waits under way. Never destroyed: a wait may end while the process ends.
struct Aside {
  std::mutex mutex;
  std::condition_variable ended;
  int32_t count = 0;
};

Aside& aside() {
  static auto* waits = new Aside;
  return *waits;
}

// Made with the first wait aside, after the state the tasks read: at exit the waits under
// way are given a little time before that state goes.
struct ExitWait {
  ~ExitWait() {
    Aside& a = aside();
    std::unique_lock<std::mutex> lock(a.mutex);
    a.ended.wait_for(lock, kExitGrace, [&] { return a.count == 0; });
  }
};

void count(int32_t step) {
  Aside& a = aside();
  {
    std::lock_guard<std::mutex> lock(a.mutex);
    a.count += step;
  }
  if (step < 0) a.ended.notify_all();
}

}  // namespace

bool callerWorkCancelled() noexcept {
  try {
    tbb::task_group_context* work = tbb::task::current_context();
    return work && work->is_group_execution_cancelled();
  } catch (...) {
    return false;  // no state for this thread in the scheduler: it works in no group
  }
}

void waitAside(std::function<void()> wait) noexcept {
  try {
    static const ExitWait exitWait;
    const auto held = std::make_shared<std::function<void()>>(std::move(wait));
    count(1);
    try {
      std::thread([held] {
        (*held)();
        // The wait and what it holds (a task's future, whose end joins the task's thread) go
        // before the count says so.
        *held = nullptr;
        count(-1);
      }).detach();
      return;
    } catch (...) {
      count(-1);
    }
    // No thread: waited for here, as it always was.
    (*held)();
  } catch (...) {
  }
}

}  // namespace xkral
