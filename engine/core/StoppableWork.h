#pragma once
// Work that a stop request cuts short instead of waiting for it to end.
#include <functional>

namespace xkral {

/** Runs work in a task group that cancelStoppableWork() cancels: the parallel loops inside end
 *  at their next task with WorkCancelled. A stop asked before it begins cancels it at once.
 *  Returns false when the work was cancelled. */
bool runStoppably(const std::function<void()>& work);

/** Cancels every runStoppably() under way (with the stop flag set, by a stop request). */
void cancelStoppableWork();

}  // namespace xkral
