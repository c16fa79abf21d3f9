// Positioned transfers: seeks only where the belief differs, one call per
// transfer, and filePos kept through failures.
#include <gtest/gtest.h>

#include "doc/transfer.h"
#include "support/docfixture.h"
#include "support/gifbuilder.h"

namespace {

// Every test gets a new document, opened on a ten-byte recorded file with filePos at 0. Bytes 4
// and 7 hold their own offset, so buffer[0] tells where a read began.
class Transfers : public ::testing::Test {
protected:
    void SetUp() override {
        d.io.files["f"] = PatternBytes(10);
        d.OpenDirect("f");
    }
    RecordedDocument d;
    uint8_t buffer[16] = {};
};

TEST_F(Transfers, ConsecutiveReadsAtZeroAndFourMakeNoSeek) {
    ASSERT_TRUE(GifSeekTo(d.doc, 0));
    EXPECT_EQ(GifReadExact(d.doc, buffer, 4), 0);
    // The first read left filePos at 4, so the position already matches and no seek call is made.
    ASSERT_TRUE(GifSeekTo(d.doc, 4));
    EXPECT_EQ(GifReadExact(d.doc, buffer, 4), 0);
    EXPECT_EQ(d.io.Count(IoCall::Seek), 0);
    ASSERT_EQ(d.io.Count(IoCall::Read), 2);
    EXPECT_EQ(d.io.calls[1].position, 4);
    EXPECT_EQ(buffer[0], 4);
    EXPECT_EQ(d.doc->filePos, 8);
}

TEST_F(Transfers, ReadElsewhereSeeksOnceFromTheStart) {
    ASSERT_TRUE(GifSeekTo(d.doc, 7));
    EXPECT_EQ(GifReadExact(d.doc, buffer, 2), 0);
    ASSERT_EQ(d.io.calls.size(), 2u);
    EXPECT_EQ(d.io.calls[0].kind, IoCall::Seek);
    EXPECT_EQ(d.io.calls[0].arg1, 7);
    EXPECT_EQ(d.io.calls[0].arg2, IoSeekStart);
    EXPECT_EQ(d.io.calls[1].kind, IoCall::Read);
    EXPECT_EQ(buffer[0], 7);
    EXPECT_EQ(d.doc->filePos, 9);
}

TEST_F(Transfers, FailedReadLosesThePositionSoTheNextTransferSeeks) {
    d.io.Fail(IoCall::Read, KavErrInvalidHandle);
    EXPECT_EQ(GifReadExact(d.doc, buffer, 4), KavErrInvalidHandle);
    // After a failure the real position is unknown. -1 matches no offset, so even a return to 0
    // makes a real seek.
    EXPECT_EQ(d.doc->filePos, -1);
    ASSERT_TRUE(GifSeekTo(d.doc, 0));  // where the failed read began
    EXPECT_EQ(d.io.Count(IoCall::Seek), 1);
    EXPECT_EQ(d.doc->filePos, 0);
}

TEST_F(Transfers, ShortExactReadStillAdvancesByTheCountAsked) {
    ASSERT_TRUE(GifSeekTo(d.doc, 7));
    EXPECT_EQ(GifReadExact(d.doc, buffer, 10), KavErrShortRead);
    // Three bytes were left at 7, yet the position becomes 7 + 10 = 17, not 10.
    EXPECT_EQ(d.doc->filePos, 17);
    // The short read is reported at once, without a second call for the rest.
    EXPECT_EQ(d.io.Count(IoCall::Read), 1);
}

TEST_F(Transfers, DirectReadReturnsTheCountAndKeepsThePosition) {
    d.io.ShortRead(1);
    EXPECT_EQ(GifReadDirect(d.doc, buffer, 3), 1);
    // One byte arrived but three were asked for, and the position moves by three.
    EXPECT_EQ(d.doc->filePos, 3);
    d.io.Fail(IoCall::Read, -9);
    EXPECT_EQ(GifReadDirect(d.doc, buffer, 3), -9);
    EXPECT_EQ(d.doc->filePos, -1);
}

TEST_F(Transfers, SeekLandingElsewhereIsAFailureAndKeepsItsResult) {
    d.io.Fail(IoCall::Seek, 3);
    EXPECT_FALSE(GifSeekTo(d.doc, 5));
    // The seek answered 3 instead of 5. That result is kept as the new position, so asking for 5
    // again still makes a seek.
    EXPECT_EQ(d.doc->filePos, 3);
    d.io.Fail(IoCall::Seek, KavErrSeek);
    EXPECT_FALSE(GifSeekTo(d.doc, 5));
    EXPECT_EQ(d.doc->filePos, KavErrSeek);
}

TEST_F(Transfers, WritesAdvanceOnSuccessAndLoseThePositionOnFailure) {
    const uint8_t data[3] = {1, 2, 3};
    EXPECT_EQ(GifWriteBytes(d.doc, data, 3), 0);
    EXPECT_EQ(d.doc->filePos, 3);
    // The third byte landed at index 2, so the write began at 0 without a seek.
    EXPECT_EQ(d.io.files["f"][2], 3);
    d.io.Fail(IoCall::Write, KavErrDiskFull);
    EXPECT_EQ(GifWriteBytes(d.doc, data, 3), KavErrDiskFull);
    EXPECT_EQ(d.doc->filePos, -1);
    EXPECT_EQ(d.io.Count(IoCall::Write), 2);
    EXPECT_EQ(d.io.Count(IoCall::Seek), 0);
}

TEST_F(Transfers, PositionNearTheTopOfTheRangeDoesNotOverflow) {
    // 2147483646 + 4 does not fit in 32 bits and wraps to -2147483646. The read itself works
    // because changing filePos does not move the recorded file.
    d.doc->filePos = INT32_MAX - 1;
    EXPECT_EQ(GifReadDirect(d.doc, buffer, 4), 4);
    EXPECT_LT(d.doc->filePos, 0);  // wrapped: no valid offset, so the next transfer seeks
}

}  // namespace
