// A driver library that exports only RIOGetIOFuncs, with a version-3 table
// and no read operation: it is used, names reach it narrow, and reads fail
// with the code of the missing operation.
#include <gtest/gtest.h>

#include "fileio/iodriver/prefixcase.h"
#include "fileio/localfile.h"

namespace {

TEST(PrefixDriverWithoutRead, ServesEverythingButReads) {
    ASSERT_TRUE(RowUntouched());
    ASSERT_TRUE(IoDriverUseLibraryForTesting(u"mem:", u"kavio_noread"));

    const IoHandle h = FileCreateW(u"mem:r", GifFormat, IoCode, nullptr, 0);
    ASSERT_GT(h, 0);
    ASSERT_NE(MemRow().table, nullptr);
    TestDriver driver(MemRow().module);
    ASSERT_TRUE(driver.Found());
    EXPECT_EQ(driver.Count(TestCallGetA), 1);
    EXPECT_EQ(driver.Count(TestCallCreate), 1);
    EXPECT_EQ(driver.LastName(), NarrowNameBytes("mem:r"));
    EXPECT_EQ(MemRow().table->read, nullptr);

    EXPECT_EQ(FileWrite(h, "abc", 3), 0);
    EXPECT_EQ(FileSeek(h, 0, IoSeekStart), 0);
    char buffer[4];
    platform::SetLastSystemError(0);
    EXPECT_EQ(FileRead(h, buffer, 3), KavErrNotAvailable);
    EXPECT_EQ(driver.Count(TestCallRead), 0);
    EXPECT_EQ(FileClose(h), 0);

    const IoHandle again = FileOpenW(u"mem:r2", GifFormat, IoCode, nullptr, 0x12);
    ASSERT_GT(again, 0);
    EXPECT_EQ(driver.LastName(), NarrowNameBytes("mem:r2"));
    EXPECT_EQ(FileClose(again), 0);
    EXPECT_EQ(FileRemoveW(u"mem:r3", 9), 0);
    EXPECT_EQ(driver.LastName(), NarrowNameBytes("mem:r3"));
    EXPECT_EQ(driver.Count(TestCallClose), 2);
    EXPECT_EQ(driver.Count(TestCallGetA), 1);  // asked once for the process
}

}  // namespace
