// Under CI a missing test-data folder fails the tests that need it; elsewhere they skip.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "support/TestData.h"

namespace {

// Run only as a child of the test below.
TEST(TestDataRule, DISABLED_NeedsTheData) {
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no test data";
}

// The exit status of this program running the disabled test above with the environment given.
int runNeedsTheData(const char* ci) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Its report stays out of this test's output, where its skip line would count as ours.
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::setenv("VEXEL_TESTDATA_DIR", "/nonexistent/vexel-testdata", 1);
    if (ci) {
      ::setenv("CI", ci, 1);
    } else {
      ::unsetenv("CI");
    }
    ::execl("/proc/self/exe", "test", "--gtest_filter=TestDataRule.DISABLED_NeedsTheData",
            "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(TestDataRule, MissingFolderFailsOnlyUnderCi) {
  EXPECT_NE(runNeedsTheData("true"), 0);
  EXPECT_EQ(runNeedsTheData(nullptr), 0);
  EXPECT_EQ(runNeedsTheData("false"), 0);
}

}  // namespace
