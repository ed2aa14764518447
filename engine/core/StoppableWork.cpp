#include "engine/core/StoppableWork.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include <tbb/task_group.h>

#include "engine/parallel/Parallel.h"
#include "engine/core/EngineState.h"

namespace xkral {

namespace {

std::mutex& groupsMutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<tbb::task_group_context*>& groups() {
  static std::vector<tbb::task_group_context*> list;
  return list;
}

}  // namespace

bool runStoppably(const std::function<void()>& work) {
  tbb::task_group_context context;
  {
    std::lock_guard<std::mutex> lock(groupsMutex());
    groups().push_back(&context);
  }
  struct Unlist {
    tbb::task_group_context* context;
    ~Unlist() {
      std::lock_guard<std::mutex> lock(groupsMutex());
      auto& list = groups();
      list.erase(std::remove(list.begin(), list.end(), context), list.end());
    }
  } unlist{&context};
  // A stop that came before the group was listed would otherwise be missed.
  if (isStopRequested()) context.cancel_group_execution();
  tbb::task_group group(context);
  try {
    if (group.run_and_wait(work) == tbb::task_group_status::canceled) return false;
  } catch (const WorkCancelled&) {
    return false;
  }
  return !context.is_group_execution_cancelled();
}

void cancelStoppableWork() {
  std::lock_guard<std::mutex> lock(groupsMutex());
  for (tbb::task_group_context* context : groups()) context->cancel_group_execution();
}

}  // namespace xkral
