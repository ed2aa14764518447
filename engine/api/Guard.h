#pragma once
// The one place where the C interface turns an escaped exception into a failure value.
#include <exception>
#include <string>

#include "engine/core/Log.h"

namespace xkral::api {

/** Runs body and returns its result. Any exception is logged once with the function's name
 *  and failure is returned: nothing crosses the C interface. Progress is left alone: only runs
 *  (previews and exports) set it, and a failing call of another kind must not make a run
 *  under way look failed. */
template <class R, class F>
R guard(const char* function, R failure, F&& body) noexcept {
  try {
    return body();
  } catch (const std::exception& e) {
    log::infof("{} failed: {}", function, e.what());
  } catch (...) {
    log::infof("{} failed: unknown exception", function);
  }
  return failure;
}

/** guard() for functions without a result. */
template <class F>
void guardVoid(const char* function, F&& body) noexcept {
  guard(function, 0, [&] {
    body();
    return 0;
  });
}

}  // namespace xkral::api
