// A driver library whose table has no close: closing a handle it serves
// answers the missing operation's code, and the record still goes, since
// the caller drops the handle either way.
#include <gtest/gtest.h>

#include "fileio/iodriver/prefixcase.h"
#include "fileio/localfile.h"

namespace {

TEST(PrefixDriverWithoutClose, CloseFailsAndReleasesTheRecord) {
    ASSERT_TRUE(RowUntouched());
    ASSERT_TRUE(IoDriverUseLibraryForTesting(u"mem:", u"kavio_noclose"));

    const int recordsBefore = LiveFileObjects();
    const IoHandle h = FileCreateW(u"mem:n", GifFormat, IoCode, nullptr, 0);
    ASSERT_GT(h, 0);
    ASSERT_NE(MemRow().table, nullptr);
    EXPECT_EQ(MemRow().table->close, nullptr);
    EXPECT_EQ(LiveFileObjects(), recordsBefore + 1);
    EXPECT_EQ(FileWrite(h, "ab", 2), 0);

    platform::SetLastSystemError(0);
    EXPECT_EQ(FileClose(h), KavErrNotAvailable);
    EXPECT_EQ(LiveFileObjects(), recordsBefore) << "the record of a handle without a close leaked";
#if UINTPTR_MAX > 0xFFFFFFFFu
    EXPECT_EQ(FileObjectFromHandle(h), nullptr);
#endif
}

}  // namespace
