// Preview renders under way in the process.
#include "engine/core/PreviewRenders.h"

#include <condition_variable>
#include <mutex>

namespace xkral {

namespace {

struct Renders {
  std::mutex mutex;
  std::condition_variable changed;
  int underWay = 0;
};

Renders& renders() {
  static Renders r;
  return r;
}

}  // namespace

PreviewRender::PreviewRender() {
  Renders& r = renders();
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    ++r.underWay;
  }
  r.changed.notify_all();
}

PreviewRender::~PreviewRender() {
  Renders& r = renders();
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    --r.underWay;
  }
  r.changed.notify_all();
}

void waitForPreviewRenders(std::chrono::steady_clock::duration grace, std::chrono::steady_clock::duration most,
                           const std::function<bool()>& released) {
  Renders& r = renders();
  const auto start = std::chrono::steady_clock::now();
  const auto graceEnd = start + grace, end = start + most;
  bool seen = false;
  std::unique_lock<std::mutex> lock(r.mutex);
  for (;;) {
    if (released && released()) return;
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) return;
    if (r.underWay > 0) {
      seen = true;
      r.changed.wait_until(lock, end);
    } else {
      if (seen || now >= graceEnd) return;
      r.changed.wait_until(lock, std::min(graceEnd, end));
    }
  }
}

void wakePreviewWaits() {
  Renders& r = renders();
  // Taking the lock orders the caller's change before a waiter's next test of it.
  { std::lock_guard<std::mutex> lock(r.mutex); }
  r.changed.notify_all();
}

}  // namespace xkral
