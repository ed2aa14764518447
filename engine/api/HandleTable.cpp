// The table of open handles.
#include "engine/api/HandleTable.h"

#include <mutex>
#include <unordered_set>

#include "engine/core/EngineError.h"

namespace xkral::api {

namespace {

struct Table {
  std::mutex mutex;
  std::unordered_set<const void*> open;
};

// Never destroyed: a call that comes during the process's end still finds a table.
Table& table() {
  static Table* const instance = new Table;
  return *instance;
}

}  // namespace

void addOpenHandle(Vexel_Handle* handle) {
  if (!handle) return;
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.open.insert(handle);
}

std::unique_ptr<Vexel_Handle> takeOpenHandle(const void* handle) {
  if (!handle) return nullptr;
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  if (t.open.erase(handle) == 0) return nullptr;
  return std::unique_ptr<Vexel_Handle>(static_cast<Vexel_Handle*>(const_cast<void*>(handle)));
}

OpenedPhoto openedPhoto(const void* handle) {
  if (handle) {
    Table& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (t.open.count(handle) != 0) {
      const auto* h = static_cast<const Vexel_Handle*>(handle);
      if (h->image) return OpenedPhoto{h->image, h->isRaw};
    }
  }
  throw EngineError("api", "no open handle");
}

}  // namespace xkral::api
