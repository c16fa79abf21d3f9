// A driver library whose open and create return 0: both fail with the
// route's codes, and the record made for them is released.
#include <gtest/gtest.h>

#include "fileio/iodriver/prefixcase.h"
#include "fileio/localfile.h"

namespace {

TEST(PrefixDriverOpenZero, OpenAndCreateFailAndReleaseTheirRecord) {
    ASSERT_TRUE(RowUntouched());
    ASSERT_TRUE(IoDriverUseLibraryForTesting(u"mem:", u"kavio_openzero"));

    platform::SetLastSystemError(0);
    EXPECT_EQ(FileOpenW(u"mem:x", GifFormat, IoCode, nullptr, 2), KavErrOpen);
    ASSERT_NE(MemRow().table, nullptr);
    TestDriver driver(MemRow().module);
    EXPECT_EQ(driver.Count(TestCallOpen), 1);
    EXPECT_EQ(driver.LastName(), WideNameBytes(u"mem:x"));
    platform::SetLastSystemError(0);
    EXPECT_EQ(FileCreateW(u"mem:y", GifFormat, IoCode, nullptr, 0), KavErrCreate);
    EXPECT_EQ(driver.Count(TestCallCreate), 1);
    // A pending system error is what the create's mapping reports.
    platform::SetLastSystemError(5);
    EXPECT_EQ(FileCreateW(u"mem:y", GifFormat, IoCode, nullptr, 0), KavErrAccessDenied);
    platform::SetLastSystemError(0);
    // Neither failure left a record behind: the next record takes the slot
    // the failed ones had (the leak check of the sanitizer build sees the rest).
    FileObject *first = NewFileObject();
    ASSERT_NE(first, nullptr);
    const IoHandle before = FileObjectHandle(first);
    ReleaseFileObject(first);
    EXPECT_EQ(FileOpenW(u"mem:x", GifFormat, IoCode, nullptr, 0), KavErrOpen);
    FileObject *next = NewFileObject();
    ASSERT_NE(next, nullptr);
#if UINTPTR_MAX > 0xFFFFFFFFu
    EXPECT_EQ(FileObjectHandle(next) & 0xFFFFF, before & 0xFFFFF);
#else
    (void)before;
#endif
    ReleaseFileObject(next);
    EXPECT_EQ(driver.Count(TestCallClose), 0);
}

}  // namespace
