#pragma once
// For what only a process that no other test has touched shows (a process-wide object's first
// state): the check runs in a fresh start of this test program, so its verdict is the same
// whether the program runs whole or test by test.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace testsupport {

/** Runs `check` in a new run of this test program (GoogleTest's re-executing death test,
 *  which starts the program anew and runs only the calling test). `check` returns what is
 *  wrong, empty when nothing is; a failure shows it. */
inline void expectInFreshProcess(const std::function<std::string()>& check)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string wrong = check();
            std::fprintf(stderr, "%s\n", wrong.empty() ? "fresh process: as expected" : wrong.c_str());
            std::fflush(stderr);
            // No exit handlers: the process-wide objects of a half-run program are left alone.
            std::_Exit(wrong.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "fresh process: as expected");
}

/** As expectInFreshProcess, but a check that finds nothing wrong ends its run with std::exit:
 *  the exit handlers and the static destructors run, and a crash among them fails. */
inline void expectFreshProcessEndsCleanly(const std::function<std::string()>& check)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string wrong = check();
            std::fprintf(stderr, "%s\n", wrong.empty() ? "fresh process: as expected" : wrong.c_str());
            std::fflush(stderr);
            if (!wrong.empty()) std::_Exit(1);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "fresh process: as expected");
}

}  // namespace testsupport
