// Documents on "mem:" names opened on several threads at once, before the
// row was ever used: the first load happens while the others wait, and
// every document sees the whole row. Run also under ThreadSanitizer
// (scripts/tsan.sh).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "fileio/iodriver/prefixcase.h"
#include "memio/vedorod_ext.h"
#include "support/gifbuilder.h"
#include "support/namedgif.h"

namespace {

constexpr int Threads = 8;

TEST(PrefixDriverThreads, FirstLoadFromManyThreadsAtOnce) {
    ASSERT_TRUE(RowUntouched());
    const std::vector<PageData> pages = {
        ImagePage(8, 20, 5, 3, ExactPalette(256), PatternBytes(700, 9)),
        ImagePage(1, 4, 4, 1, {}, PatternBytes(3, 8)),
    };
    // A source every thread reads, put in by the host itself so that the
    // row stays untouched until the threads start.
    GifBuilder g;
    g.Header("GIF89a", 6, 2, 0x81).ColorTable(4).SimpleImage(6, 2, PatternBytes(40, 7)).Trailer();
    ASSERT_EQ(VedorodPut(u"mem:threads/src.gif", g.Get().data(), static_cast<uint32_t>(g.Size())), 0);
    ASSERT_TRUE(RowUntouched());

    std::vector<std::vector<PageData>> read(Threads), shared(Threads);
    std::vector<int> sharedResult(Threads, 1);
    std::vector<int> readResult(Threads, 1), writeResult(Threads, 1);
    std::atomic<int> waiting{Threads};
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t) {
        workers.emplace_back([&, t] {
            --waiting;
            while (waiting.load() > 0) std::this_thread::yield();
            const std::u16string own = u"mem:threads/" + std::u16string(1, static_cast<char16_t>(u'a' + t)) + u".gif";
            sharedResult[t] = ReadGifDocument(u"mem:threads/src.gif", shared[t]);
            writeResult[t] = WriteGifDocument(own, pages);
            readResult[t] = ReadGifDocument(own, read[t]);
        });
    }
    for (std::thread &w : workers) w.join();

    ASSERT_NE(MemRow().table, nullptr);
    EXPECT_EQ(MemRow().table, RIOGetIOFuncsW());
    EXPECT_EQ(MemRow().loadFailed, 0);
    for (int t = 0; t < Threads; ++t) {
        EXPECT_EQ(sharedResult[t], 0) << t;
        ASSERT_EQ(shared[t].size(), 1u) << t;
        EXPECT_EQ(shared[t][0].data, PatternBytes(40, 7)) << t;
        EXPECT_EQ(shared[t][0].width, 6) << t;
        EXPECT_EQ(writeResult[t], 0) << t;
        EXPECT_EQ(readResult[t], 0) << t;
        EXPECT_EQ(read[t], pages) << t;
    }
    EXPECT_EQ(VedorodOpenCount(), 0);
}

}  // namespace
