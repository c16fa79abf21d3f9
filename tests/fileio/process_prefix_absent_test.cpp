// A driver library that cannot be found: "mem:" names are opened as local
// names, and the library is not looked for again. A copy planted in the
// current directory, as beside a document, is not picked up.
#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include "fileio/iodriver/prefixcase.h"
#include "fileio/localfile.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;

TEST(PrefixDriverAbsent, NamesAreLocalAndTheLibraryIsNotLookedForAgain) {
    ASSERT_TRUE(RowUntouched());
    const std::string file = LibraryFileName("kavio_planted");
    const fs::path program = fs::u8path(platform::ProgramDirectory());
    const fs::path planted = program / "planted" / file;
    const fs::path besideProgram = program / file;
    ASSERT_TRUE(fs::exists(planted)) << planted;
    std::error_code ignored;
    fs::remove(besideProgram, ignored);  // left by an interrupted run
    ASSERT_FALSE(fs::exists(besideProgram));

    TempDir documents;
    ASSERT_TRUE(documents.Ok());
    const fs::path here = fs::path(documents.Path());
    fs::copy_file(planted, here / file);
    const fs::path previous = fs::current_path();
    fs::current_path(here);
    ASSERT_TRUE(IoDriverUseLibraryForTesting(u"mem:", u"kavio_planted"));

    EXPECT_EQ(FileOpenW(u"mem:x", GifFormat, IoCode, nullptr, 0), KavErrOpen);
    EXPECT_EQ(MemRow().loadFailed, 1);
    EXPECT_EQ(MemRow().module, nullptr);
    EXPECT_EQ(MemRow().table, nullptr);
    EXPECT_EQ(platform::FindLoadedModule("kavio_planted.dll"), nullptr);

    // Where it would be found now, it is not looked for.
    fs::copy_file(planted, besideProgram);
    EXPECT_EQ(FileOpenW(u"mem:y", GifFormat, IoCode, nullptr, 0), KavErrOpen);
    EXPECT_EQ(FindIoDriver(nullptr, u"mem:y"), nullptr);
    EXPECT_EQ(platform::FindLoadedModule("kavio_planted.dll"), nullptr);
    EXPECT_EQ(MemRow().module, nullptr);

    fs::current_path(previous);
    EXPECT_TRUE(fs::remove(besideProgram, ignored));
}

}  // namespace
