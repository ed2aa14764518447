// The engine log on spdlog: our own line format, a byte-order mark on new files, no roll-over.
#include "engine/core/Log.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/basic_file_sink.h>

namespace xkral::log {

namespace {

struct LogState {
  std::mutex mutex;
  std::shared_ptr<spdlog::logger> logger;
  std::string path;
};

// Never destroyed: records written while other statics are torn down still find it.
LogState& state() {
  static LogState* s = new LogState;
  return *s;
}

std::string userHome() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? std::size_t(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE)
    buffer.resize(buffer.size() * 2);
  return found && found->pw_dir ? std::string(found->pw_dir) : std::string();
}

void writeBomWhenEmpty(const spdlog::filename_t&, std::FILE* file) {
  struct stat st {};
  if (file && ::fstat(::fileno(file), &st) == 0 && st.st_size == 0) {
    std::fwrite("\xEF\xBB\xBF", 1, 3, file);
    std::fflush(file);
  }
}

}  // namespace

void info(const std::string& message) noexcept {
  try {
    std::shared_ptr<spdlog::logger> logger;
    {
      std::lock_guard<std::mutex> lock(state().mutex);
      logger = state().logger;
    }
    if (logger) logger->log(spdlog::level::info, spdlog::string_view_t(message.data(), message.size()));
  } catch (...) {
  }
}

std::string engineLogPath() {
  const std::string home = userHome();
  if (home.empty()) return {};
  const std::string dir = home + "/.local/share/Norvale/Lumaris/log";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (!std::filesystem::is_directory(dir, ec)) return {};
  return dir + "/vexel.log";
}

bool open(const std::string& path) noexcept {
  try {
    if (path.empty()) return false;
    spdlog::file_event_handlers handlers;
    handlers.after_open = writeBomWhenEmpty;
    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, false, handlers);
    auto logger = std::make_shared<spdlog::logger>("vexel", std::move(sink));
    logger->set_formatter(std::make_unique<spdlog::pattern_formatter>(
        "[%Y-%m-%d %H:%M:%S.%e] %v", spdlog::pattern_time_type::local, "\r\n"));
    logger->set_level(spdlog::level::info);
    logger->flush_on(spdlog::level::info);
    {
      std::lock_guard<std::mutex> lock(state().mutex);
      state().logger = std::move(logger);
      state().path = path;
    }
    info(kBeginLine);
    return true;
  } catch (...) {
    return false;
  }
}

bool openEngineLog() noexcept {
  try {
    return open(engineLogPath());
  } catch (...) {
    return false;
  }
}

void close() noexcept {
  std::shared_ptr<spdlog::logger> old;
  std::lock_guard<std::mutex> lock(state().mutex);
  old.swap(state().logger);
  state().path.clear();
}

std::string currentPath() {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().path;
}

}  // namespace xkral::log
