// The first look-up of KavtTagUnicodeGetCount made by many threads at once:
// each sees the finished look-up, none a half-done one taken for a missing
// export. Its own process, so that the look-up really is the first.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "gif/openparams.h"
#include "platform/platform.h"

namespace {

TEST(UnicodeCountLookUp, ConcurrentFirstUseSeesTheExport) {
    constexpr int Threads = 16;
    std::atomic<int> ready{0};
    std::vector<TagUnicodeGetCountProc> seen(Threads, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < Threads; ++i) {
        threads.emplace_back([&, i] {
            ready.fetch_add(1);
            while (ready.load() < Threads) std::this_thread::yield();
            seen[static_cast<size_t>(i)] = HostUnicodeCountExport();
        });
    }
    for (std::thread &t : threads) t.join();
    const void *expected = platform::FindSymbol(platform::FindLoadedModule(HostTagModuleName), TagUnicodeGetCountName);
    ASSERT_NE(expected, nullptr);
    for (TagUnicodeGetCountProc p : seen) EXPECT_EQ(reinterpret_cast<const void *>(p), expected);
}

}  // namespace
