// A driver library whose table is version 2: freed, the row failed for
// good, and "mem:" names taken as ordinary names.
#include <gtest/gtest.h>

#include "fileio/iodriver/prefixcase.h"
#include "fileio/localfile.h"

namespace {

TEST(PrefixDriverVersion2, IsFreedAndNeverLoadedAgain) {
    ASSERT_TRUE(RowUntouched());
    ASSERT_TRUE(IoDriverUseLibraryForTesting(u"mem:", u"kavio_v2"));
    ASSERT_EQ(platform::FindLoadedModule("kavio_v2.dll"), nullptr);

    // No local file of that name exists.
    EXPECT_EQ(FileOpenW(u"mem:x", GifFormat, IoCode, nullptr, 0), KavErrOpen);
    EXPECT_EQ(MemRow().loadFailed, 1);
    EXPECT_EQ(MemRow().module, nullptr);
    EXPECT_EQ(MemRow().table, nullptr);
    EXPECT_EQ(platform::FindLoadedModule("kavio_v2.dll"), nullptr);

    // Held by the test, the library would see a second attempt ask it for
    // its table again.
    platform::Library own = platform::LoadLibraryByName("kavio_v2.dll");
    ASSERT_NE(own, nullptr);
    TestDriver driver(own);
    ASSERT_TRUE(driver.Found());
    EXPECT_EQ(FileOpenW(u"mem:y", GifFormat, IoCode, nullptr, 0), KavErrOpen);
    EXPECT_EQ(FindIoDriver(nullptr, u"mem:z"), nullptr);
    EXPECT_EQ(FileRemoveW(u"mem:z", 0), KavErrNotFound);  // the local delete
    EXPECT_EQ(driver.Count(TestCallGetW), 0);
    EXPECT_EQ(driver.Count(TestCallOpen), 0);
    EXPECT_EQ(driver.Count(TestCallRemove), 0);
    EXPECT_EQ(MemRow().module, nullptr);
    EXPECT_FALSE(IoDriverUseLibraryForTesting(u"mem:", u"vedorod"));
    platform::FreeLibraryHandle(own);
}

}  // namespace
