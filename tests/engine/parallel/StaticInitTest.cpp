// Tables built on first use must not run parallel loops while they are being built: a thread
// waiting in such a loop takes other slices, and a slice that reaches the same table waits
// for its initialisation for ever. Each start of the probe is a fresh process, so every table
// is built again.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/parallel/Parallel.h"

namespace {

// The exit status of the program, or -1 when it ran past the time limit (it is then killed).
int runWithTimeLimit(std::vector<std::string> args, std::chrono::milliseconds limit) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, STDOUT_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  if (pid < 0) return -2;
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

const char* const kTables[] = {"linearToSrgb", "srgbToLinear", "defaultToneCurveAt", "inverseToneCurveAt",
                               "the face tone curve"};

// Building a table alone wakes no worker thread: it runs no parallel loop.
TEST(StaticInitialisers, BuildNoTableWithAParallelLoop) {
  for (int table = 0; table < 5; ++table)
    EXPECT_EQ(runWithTimeLimit({STATIC_INIT_PROBE, "alone", std::to_string(table)}, std::chrono::seconds(20)), 0)
        << kTables[table] << " runs a parallel loop while it is built";
}

// First uses from inside parallel loops never hang. Eight threads: with two, the thread building
// a table cannot be handed a slice that needs it while it waits (the other thread takes the
// oldest task first), so the hang needs idle threads taking the table's own tasks.
TEST(StaticInitialisers, FirstUseFromInsideParallelLoopsNeverHangs) {
  for (int run = 0; run < 40; ++run) {
    const int status = runWithTimeLimit({STATIC_INIT_PROBE, "stress", "8"}, std::chrono::seconds(20));
    ASSERT_NE(status, -1) << "run " << run << " hung";
    ASSERT_EQ(status, 0) << "run " << run;
  }
}

TEST(StaticInitialisers, SeriallyRunsNestedLoopsOnTheCallingThread) {
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> elsewhere{0}, calls{0};
  const int result = xkral::serially([&] {
    xkral::parallelFor(1000, [&](std::int64_t) {
      xkral::parallelForRange(64, [&](std::int64_t b, std::int64_t e) {
        calls += int(e - b);
        if (std::this_thread::get_id() != caller) ++elsewhere;
      });
    });
    return 7;
  });
  EXPECT_EQ(result, 7);
  EXPECT_EQ(calls.load(), 64000);
  EXPECT_EQ(elsewhere.load(), 0);
  // Outside the scope loops are parallel again.
  std::atomic<int> count{0};
  xkral::parallelFor(100, [&](std::int64_t) { ++count; });
  EXPECT_EQ(count.load(), 100);
}

}  // namespace
