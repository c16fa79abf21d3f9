// The processors the process may run on: what its affinity allows, so that
// a program started under taskset (or given a share of a machine) starts no
// more workers than it can run at once.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sched.h>
#endif

#include "platform/platform.h"

namespace {

#if defined(_WIN32)

TEST(UsableProcessors, FollowTheProcessAffinity) {
    const HANDLE self = GetCurrentProcess();
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    ASSERT_TRUE(GetProcessAffinityMask(self, &process, &system));
    unsigned allowed = 0;
    for (DWORD_PTR m = process; m != 0; m &= m - 1) ++allowed;
    EXPECT_EQ(platform::UsableProcessorCount(), allowed);
    const DWORD_PTR lowest = process & (~process + 1);
    if (process == lowest) GTEST_SKIP() << "one processor only: narrowing it shows nothing";
    if (!SetProcessAffinityMask(self, lowest)) GTEST_SKIP() << "the affinity cannot be set here";
    const unsigned narrowed = platform::UsableProcessorCount();
    ASSERT_TRUE(SetProcessAffinityMask(self, process));
    EXPECT_EQ(narrowed, 1u);
}

#elif defined(__linux__)

TEST(UsableProcessors, FollowTheAffinity) {
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(platform::UsableProcessorCount(), static_cast<unsigned>(CPU_COUNT(&all)));
    if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "one processor only: narrowing it shows nothing";
    int first = 0;
    while (!CPU_ISSET(first, &all)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const unsigned narrowed = platform::UsableProcessorCount();
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(narrowed, 1u);
}

#endif

}  // namespace
