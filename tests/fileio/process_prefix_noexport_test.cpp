// A driver library with neither RIOGetIOFuncsW nor RIOGetIOFuncs: it stays
// loaded, unused, and "mem:" names are ordinary names.
#include <gtest/gtest.h>

#include "fileio/iodriver/prefixcase.h"
#include "fileio/localfile.h"

namespace {

// Opens, looks up and removes a "mem:" name on a row whose library has no usable export, then
// checks through the library's own call counters that none of its operations ran.
TEST(PrefixDriverWithoutExport, StaysLoadedAndIsNeverUsed) {
    ASSERT_TRUE(RowUntouched());
    ASSERT_TRUE(IoDriverUseLibraryForTesting(u"mem:", u"kavio_noexport"));

    EXPECT_EQ(FileOpenW(u"mem:x", GifFormat, IoCode, nullptr, 0), KavErrOpen);
    const platform::Library module = MemRow().module;
    ASSERT_NE(module, nullptr);
    // A missing export is not a failed load: the module stays set, and only the null table keeps
    // the row from being used.
    EXPECT_EQ(MemRow().loadFailed, 0);
    EXPECT_EQ(MemRow().table, nullptr);
    EXPECT_EQ(platform::FindLoadedModule("kavio_noexport.dll"), module);

    FileObject *object = NewFileObject();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(FindIoDriver(object, u"mem:x"), nullptr);
    EXPECT_EQ(object->driver, nullptr);
    ReleaseFileObject(object);
    EXPECT_EQ(FileRemoveW(u"mem:x", 0), KavErrNotFound);
    // The later lookups neither freed the module nor replaced it.
    EXPECT_EQ(MemRow().module, module);
    TestDriver driver(module);
    ASSERT_TRUE(driver.Found());
    for (int call = TestCallCreate; call < TestCallKinds; ++call) {
        EXPECT_EQ(driver.Count(static_cast<TestDriverCall>(call)), 0) << call;
    }
}

}  // namespace
