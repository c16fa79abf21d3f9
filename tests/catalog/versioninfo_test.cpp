// The platform layer's module version information, read from the copies of
// the stand-in tag library and from files that carry none.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "catalog/hosttesting.h"
#include "support/tempdir.h"

namespace {

// The version block of a loaded module, read as the host version check does.
std::vector<unsigned char> ReadBlock(const char *module) {
    char path[260];
    const platform::Library lib = platform::FindLoadedModule(module);
    if (!lib || !platform::ModuleFilePath(lib, path, sizeof path)) return {};
    // The size comes first because the caller supplies the buffer. Zero means there is no version
    // block and is tested before the read, as an empty vector may have a null data pointer.
    const uint32_t size = platform::VersionInfoSize(path);
    std::vector<unsigned char> block(size);
    if (size == 0 || !platform::VersionInfoRead(path, size, block.data())) return {};
    return block;
}

std::string Text(const std::vector<unsigned char> &block, const char *valuePath) {
    const void *value = nullptr;
    uint32_t length = 0;
    if (!platform::VersionInfoQuery(block.data(), static_cast<uint32_t>(block.size()), valuePath, &value, &length)) {
        return "<none>";
    }
    const char *text = static_cast<const char *>(value);
    // strnlen stops at the first NUL or at `length`, so the value need not be terminated.
    return std::string(text, strnlen(text, length));
}

TEST(VersionInfo, ValuesAreFoundByTheirPathInAnyCase) {
    // The copy must stay loaded while ReadBlock looks the module up by name.
    const LoadedHostCopy copy("vudorede_v51_179.dll");
    ASSERT_TRUE(copy.loaded());
    const std::vector<unsigned char> block = ReadBlock("vudorede_v51_179.dll");
    ASSERT_FALSE(block.empty());
    const void *value = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(platform::VersionInfoQuery(block.data(), static_cast<uint32_t>(block.size()),
                                           "\\VarFileInfo\\Translation", &value, &length));
    ASSERT_EQ(length, 4u);
    unsigned char translation[4];
    std::memcpy(translation, value, 4);
    // The value is two little-endian 16-bit numbers, language then code page. 1200 is 0x04B0, so
    // together they spell the table name 040904b0 used in the paths below.
    EXPECT_EQ(translation[0] | translation[1] << 8, 0x409);
    EXPECT_EQ(translation[2] | translation[3] << 8, 1200);
    EXPECT_EQ(Text(block, "\\StringFileInfo\\040904b0\\FileVersion"), "51.179.9.9");
    EXPECT_EQ(Text(block, "\\stringfileinfo\\040904B0\\fileversion"), "51.179.9.9");
    EXPECT_EQ(Text(block, "\\StringFileInfo\\040904b0\\FileDescription"), "RAVARUZ tag library (stand-in)");
    // The same language with another code page is a different table, and the query does not fall
    // back to the one that exists.
    EXPECT_EQ(Text(block, "\\StringFileInfo\\040904e4\\FileVersion"), "<none>");
}

TEST(VersionInfo, ModulePathsThatDoNotFitAreRefused) {
    char path[260];
    const platform::Library lib = platform::FindLoadedModule("vudorede.dll");
    ASSERT_NE(lib, nullptr);
    ASSERT_TRUE(platform::ModuleFilePath(lib, path, sizeof path));
    // strlen leaves out the NUL, so length + 1 bytes just fit and `length` bytes are one too few.
    const size_t length = std::strlen(path);
    EXPECT_TRUE(platform::ModuleFilePath(lib, path, length + 1));
    EXPECT_FALSE(platform::ModuleFilePath(lib, path, length));
    EXPECT_FALSE(platform::ModuleFilePath(nullptr, path, sizeof path));
}

// One file to write: its name in the temporary directory and its whole content.
struct NoInfoCase {
    const char *name;
    std::vector<uint8_t> bytes;
};

TEST(VersionInfo, FilesWithoutVersionInformationHaveSizeZero) {
    TempDir dir;
    ASSERT_TRUE(dir.Ok());
    std::vector<uint8_t> elfHead(64, 0);
    // The literal is split because E is a hex digit and would otherwise be read as part of the
    // \x7f escape. The rest of the header stays zero, so the file has the ELF mark but no sections
    // to search.
    std::memcpy(elfHead.data(), "\x7f" "ELF\x02\x01\x01", 7);
    std::vector<uint8_t> peHead(64, 0);
    // Only the two-byte mark is set; the offset to the PE header, in the last four of the 64
    // bytes, stays zero.
    std::memcpy(peHead.data(), "MZ", 2);
    const NoInfoCase cases[] = {{"text", {'n', 'o', 't', 'e', '\n'}}, {"empty", {}},
                                {"elfhead", elfHead}, {"pehead", peHead}};
    for (const NoInfoCase &c : cases) {
        const std::u16string leaf(c.name, c.name + std::strlen(c.name));
        ASSERT_TRUE(dir.Write(leaf, c.bytes));
        EXPECT_EQ(platform::VersionInfoSize(dir.NarrowFile(leaf).c_str()), 0u) << c.name;
    }
    // A file that cannot be opened gives the same zero as one without version information.
    EXPECT_EQ(platform::VersionInfoSize(dir.NarrowFile(u"missing").c_str()), 0u);
}

}  // namespace
