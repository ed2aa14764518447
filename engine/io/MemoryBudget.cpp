// The engine's memory budget, from what the system says the process may have.
#include "engine/io/MemoryBudget.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <string>

namespace xkral {

namespace {

// A memory group's limit in bytes; none (the largest value) when the file is missing or says
// "max" (or an unlimited group's huge number).
uint64_t groupLimit(const char* file) {
  std::ifstream in(file);
  std::string text;
  if (!(in >> text) || text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return UINT64_MAX;
  try {
    return std::stoull(text);
  } catch (...) {
    return UINT64_MAX;
  }
}

uint64_t softLimit(int resource) {
  rlimit limit{};
  if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
  return uint64_t(limit.rlim_cur);
}

uint64_t machineBudget() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  uint64_t memory = pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) : UINT64_MAX;
  // The group's files as a container sees them (version 2, then version 1).
  memory = std::min({memory, groupLimit("/sys/fs/cgroup/memory.max"),
                     groupLimit("/sys/fs/cgroup/memory/memory.limit_in_bytes"), softLimit(RLIMIT_AS),
                     softLimit(RLIMIT_DATA)});
  // Nothing known: a machine of 8 GB.
  if (memory == UINT64_MAX) memory = uint64_t(8) << 30;
  // The program beside the engine, the other open photo and the rest of the system keep the
  // other half.
  return memory / 2;
}

std::atomic<uint64_t>& budgetForTesting() {
  static std::atomic<uint64_t> bytes{0};
  return bytes;
}

}  // namespace

uint64_t pictureMemoryBudget() {
  const uint64_t forced = budgetForTesting().load();
  if (forced != 0) return forced;
  static const uint64_t budget = machineBudget();
  return budget;
}

void setPictureMemoryBudgetForTesting(uint64_t bytes) { budgetForTesting() = bytes; }

}  // namespace xkral
