// The test helpers themselves: the recording table and the GIF builder.
#include <gtest/gtest.h>

#include "fileio/iowrappers.h"
#include "support/gifbuilder.h"
#include "support/recording_io.h"

namespace {

// Two helpers that other tests rest on are checked here. The recording table is driven through
// opens, reads, seeks, a write and injected faults, then its bytes and call log are compared. The
// builder's output is checked by size and by the length bytes in it.
TEST(RecordingIoTable, ReadsWritesSeeksAndLogsEveryCall) {
    RecordingIo io;
    io.files["a.gif"] = {1, 2, 3, 4, 5};
    const IoFunctionTable t = io.Table();
    const IoHandle h = IoOpen(t, u"a.gif", 0x80000, 0, nullptr, 2);
    ASSERT_GT(h, 0);
    uint8_t buf[8] = {};
    EXPECT_EQ(IoRead(t, h, buf, 3), 3);
    EXPECT_EQ(IoSeek(t, h, 1, IoSeekCurrent), 4);
    EXPECT_EQ(IoRead(t, h, buf, 8), 1);
    EXPECT_EQ(buf[0], 5);
    EXPECT_EQ(IoSeek(t, h, 0, IoSeekEnd), 5);
    EXPECT_EQ(IoWrite(t, h, "xy", 2), 0);
    EXPECT_EQ(io.files["a.gif"].size(), 7u);
    // The 1 lets one read through first: the next read succeeds, the one after it returns -4546,
    // and later reads work again.
    io.Fail(IoCall::Read, -4546, 1);
    EXPECT_EQ(IoSeek(t, h, 0, IoSeekStart), 0);
    EXPECT_EQ(IoRead(t, h, buf, 1), 1);
    EXPECT_EQ(IoRead(t, h, buf, 1), -4546);
    io.ShortRead(1);
    EXPECT_EQ(IoRead(t, h, buf, 4), 1);
    EXPECT_EQ(IoClose(t, h), 0);
    EXPECT_EQ(io.OpenHandles(), 0u);
    // The failed read and the shortened one are logged too.
    EXPECT_EQ(io.Count(IoCall::Read), 5);
    EXPECT_EQ(io.Count(IoCall::Seek), 3);
    EXPECT_EQ(io.calls.front().name, "a.gif");
    EXPECT_EQ(IoOpen(t, u"missing", 0, 0, nullptr, 0), KavErrOpen);
}

TEST(GifBuilderHelper, FramesDataIntoSubBlocks) {
    GifBuilder g;
    g.Header("GIF89a", 2, 3, 0).Descriptor(0, 0, 2, 3, 0).Data(2, PatternBytes(300), {10}).Trailer();
    const std::vector<uint8_t> &b = g.Get();
    // 300 bytes split as 10 + 255 + 35. The lengths stand at 13 + 10 + 1 = 24, 24 + 11 = 35 and 35
    // + 256 = 291.
    ASSERT_EQ(b.size(), 13u + 10 + 1 + (1 + 10) + (1 + 255) + (1 + 35) + 1 + 1);
    EXPECT_EQ(b[24], 10);          // first sub-block length
    EXPECT_EQ(b[35], 255);         // second
    EXPECT_EQ(b[291], 35);         // third
    EXPECT_EQ(b.back(), 0x3B);
    EXPECT_EQ(g.Truncated(5).size(), 5u);
}

}  // namespace
