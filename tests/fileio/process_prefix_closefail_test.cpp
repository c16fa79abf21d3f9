// A driver library with both exports, whose close fails: the wide table is
// the one used, and a failed close still ends the handle.
#include <gtest/gtest.h>

#include "fileio/iodriver/prefixcase.h"
#include "fileio/localfile.h"

namespace {

TEST(PrefixDriverCloseFails, ErrorComesBackAndTheHandleIsGone) {
    ASSERT_TRUE(RowUntouched());
    ASSERT_TRUE(IoDriverUseLibraryForTesting(u"mem:", u"kavio_closefail"));

    const IoHandle h = FileOpenW(u"mem:c", GifFormat, IoCode, nullptr, 2);
    ASSERT_GT(h, 0);
    TestDriver driver(MemRow().module);
    ASSERT_TRUE(driver.Found());
    // RIOGetIOFuncsW is preferred: the narrow export is never called.
    EXPECT_EQ(driver.Count(TestCallGetW), 1);
    EXPECT_EQ(driver.Count(TestCallGetA), 0);
    auto getW = reinterpret_cast<IoGetFuncsProc>(platform::FindSymbol(MemRow().module, IoGetFuncsWideName));
    ASSERT_NE(getW, nullptr);
    EXPECT_EQ(MemRow().table, getW());
    EXPECT_EQ(MemRow().table->version & 0xFFFF, 4u);
    EXPECT_EQ(driver.LastName(), WideNameBytes(u"mem:c"));
    EXPECT_EQ(FileObjectFromHandle(h)->driver, &MemRow());

    EXPECT_EQ(FileWrite(h, "ab", 2), 0);
    EXPECT_EQ(FileClose(h), KavErrClose);
    EXPECT_EQ(driver.Count(TestCallClose), 1);
#if UINTPTR_MAX > 0xFFFFFFFFu
    // Handles that name their record can tell that it is gone.
    EXPECT_EQ(FileObjectFromHandle(h), nullptr);
    EXPECT_EQ(FileClose(h), KavErrInvalidHandle);
    EXPECT_EQ(driver.Count(TestCallClose), 1);
#endif
}

}  // namespace
