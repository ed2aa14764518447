// Releases of closed photos' memory, on one background thread.
#include "engine/api/ClosedPhotoMemory.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/image/HeapPolicy.h"

namespace xkral::api {

namespace {

// After a close: at once, then for what is freed as the photo's background work ends (a
// detection cut short, a development's last pictures), which a release cannot wait for.
constexpr std::chrono::milliseconds kReleaseDelays[] = {std::chrono::milliseconds(0), std::chrono::milliseconds(500),
                                                        std::chrono::milliseconds(3000)};

class Releaser {
public:
  void request() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      pending_ = true;
      if (!started_) {
        // Without a thread the memory stays, as it did before a release was asked.
        try {
          std::thread([this] { work(); }).detach();
          started_ = true;
        } catch (...) {
        }
      }
    }
    changed_.notify_all();
  }

  void runBegins() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++runs_;
  }

  void runEnds() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      --runs_;
    }
    changed_.notify_all();
  }

private:
  [[noreturn]] void work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return pending_; });
      pending_ = false;
      for (const auto delay : kReleaseDelays) {
        const auto at = std::chrono::steady_clock::now() + delay;
        while (changed_.wait_until(lock, at) != std::cv_status::timeout) {
        }
        changed_.wait(lock, [this] { return runs_ == 0; });
        lock.unlock();
        releaseFreedMemory();
        lock.lock();
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool pending_ = false;
  bool started_ = false;
  int runs_ = 0;
};

// Never destroyed: its thread may still wait, or release, while the process ends.
Releaser& releaser() {
  static Releaser* const instance = new Releaser;
  return *instance;
}

}  // namespace

void releaseClosedPhotoMemory() noexcept {
  try {
    releaser().request();
  } catch (...) {
  }
}

RunHoldsMemory::RunHoldsMemory() noexcept { releaser().runBegins(); }

RunHoldsMemory::~RunHoldsMemory() { releaser().runEnds(); }

}  // namespace xkral::api
