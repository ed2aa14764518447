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

namespace detail {

/** Runs `check` in a new run of this test program (GoogleTest's re-executing death test,
 *  which starts the program anew and runs only the calling test). With `cleanEnd` a check that
 *  finds nothing wrong ends its run with std::exit, so the exit handlers and the static
 *  destructors run; without, with std::_Exit, which leaves a half-run program's objects alone. */
inline void runInFreshProcess(const std::function<std::string()>& check, bool cleanEnd)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string wrong = check();
            std::fprintf(stderr, "%s\n", wrong.empty() ? "fresh process: as expected" : wrong.c_str());
            std::fflush(stderr);
            if (!wrong.empty()) std::_Exit(1);
            if (cleanEnd) std::exit(0);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "fresh process: as expected");
}

}  // namespace detail

/** Runs `check` in a new run of this test program; `check` returns what is wrong, empty when
 *  nothing is; a failure shows it. No exit handlers run at its end. */
inline void expectInFreshProcess(const std::function<std::string()>& check)
{
    detail::runInFreshProcess(check, false);
}

/** As expectInFreshProcess, but a check that finds nothing wrong ends its run with std::exit:
 *  the exit handlers and the static destructors run, and a crash among them fails. */
inline void expectFreshProcessEndsCleanly(const std::function<std::string()>& check)
{
    detail::runInFreshProcess(check, true);
}

}  // namespace testsupport
