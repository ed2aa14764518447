#pragma once
// Preview renders under way in the process, for background work that should not take the
// cores from them: a RAW file's complete development waits while a preview is rendered.
#include <chrono>
#include <functional>

namespace xkral {

/** Marks a preview render under way for its lifetime. */
class PreviewRender {
public:
  PreviewRender();
  ~PreviewRender();
  PreviewRender(const PreviewRender&) = delete;
  PreviewRender& operator=(const PreviewRender&) = delete;
};

/** Waits while a preview render is under way and, for up to grace, for one to begin; returns
 *  once none runs after one ran or the grace ended, once released() is true, or at the latest
 *  after most. released() is read under the waits' lock: whoever changes what it reads calls
 *  wakePreviewWaits() afterwards. */
void waitForPreviewRenders(std::chrono::steady_clock::duration grace, std::chrono::steady_clock::duration most,
                           const std::function<bool()>& released);

/** Wakes the waits of waitForPreviewRenders() to test their release again. */
void wakePreviewWaits();

}  // namespace xkral
