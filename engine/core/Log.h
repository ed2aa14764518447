#pragma once
// The engine log: one UTF-8 file per user, "[yyyy-mm-dd hh:mm:ss.mmm] message" and CRLF a line.
// A new file begins with a byte-order mark; the file never rolls over. Records written
// before the log is opened are dropped. Any thread may write; nothing here throws.
#include <string>
#include <utility>

#include <spdlog/fmt/fmt.h>

namespace xkral::log {

/** The first record of every opening. */
inline constexpr const char* kBeginLine = "******************** LOG INFO BEGIN ********************";

/** Writes one info record (flushed at once). Does nothing while no log is open. */
void info(const std::string& message) noexcept;

/** info() of a fmt-formatted text: infof("start to processing, {} X {}", w, h).
 *  A formatting error drops the record. */
template <class... A>
void infof(fmt::format_string<A...> format, A&&... args) noexcept {
  try {
    info(fmt::format(format, std::forward<A>(args)...));
  } catch (...) {
  }
}

/** "<home>/.local/share/Norvale/Lumaris/log/vexel.log", its folders created; home is the
 *  user's entry in the password database. Empty when there is no home or the folder cannot
 *  be made. */
std::string engineLogPath();

/** Opens the log at path (its folders created), appending to an existing file, and writes
 *  kBeginLine. Replaces a log that was open; false, with the former log kept, when the file
 *  cannot be opened. */
bool open(const std::string& path) noexcept;

/** Opens the engine log at engineLogPath(); what the library does when it is loaded. */
bool openEngineLog() noexcept;

/** Closes the log; later records are dropped until open() again. For tests. */
void close() noexcept;

/** Path of the open log, empty when none. */
std::string currentPath();

}  // namespace xkral::log
