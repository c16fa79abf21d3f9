// KAVMEM: converted names and global blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fileio/kavmem.h"

namespace {

std::u16string WideOf(const char *text) {
    char16_t *copy = ToWideText(text);
    if (!copy) return u"<null>";
    std::u16string s(copy);
    EXPECT_EQ(FreeConvertedText(copy), 0);
    return s;
}

std::string NarrowOf(const char16_t *text) {
    char *copy = ToNarrowText(text);
    if (!copy) return "<null>";
    std::string s(copy);
    EXPECT_EQ(FreeConvertedText(copy), 0);
    return s;
}

TEST(KavMem, ConvertsAsciiBothWaysWithTheTerminator) {
    EXPECT_EQ(WideOf("pic 1.gif"), u"pic 1.gif");
    EXPECT_EQ(NarrowOf(u"pic 1.gif"), "pic 1.gif");
    // An empty text is a copy holding only the terminator, not a failure.
    EXPECT_EQ(WideOf(""), u"");
    EXPECT_EQ(NarrowOf(u""), "");
}

TEST(KavMem, NullTextGivesNoCopy) {
    EXPECT_EQ(ToWideText(nullptr), nullptr);
    EXPECT_EQ(ToNarrowText(nullptr), nullptr);
    EXPECT_FALSE(MakeWideCopy(nullptr));
    EXPECT_FALSE(MakeNarrowCopy(nullptr));
}

TEST(KavMem, UnconvertibleCharactersAreReplacedNotRefused) {
    // An unpaired surrogate has no narrow form anywhere.
    const std::string narrow = NarrowOf(u"a\xD800z");
    ASSERT_NE(narrow, "<null>");
    ASSERT_GE(narrow.size(), 3u);
    EXPECT_EQ(narrow.front(), 'a');
    EXPECT_EQ(narrow.back(), 'z');
#if !defined(_WIN32)
    EXPECT_EQ(narrow, "a\xEF\xBF\xBDz");
    // Narrow text is UTF-8 here: a byte that starts no sequence is replaced.
    EXPECT_EQ(WideOf("a\xFFz"), u"a\xFFFDz");
#endif
}

#if !defined(_WIN32)
TEST(KavMem, NarrowTextIsUtf8) {
    EXPECT_EQ(WideOf("\xC3\xBCn\xC3\xAF" "c\xC3\xB8" "d\xC3\xA9"), u"\u00FCn\u00EFc\u00F8d\u00E9");
    EXPECT_EQ(NarrowOf(u"\u00FCn\u00EFc\u00F8d\u00E9\U0001F600"),
              "\xC3\xBCn\xC3\xAF" "c\xC3\xB8" "d\xC3\xA9\xF0\x9F\x98\x80");
}
#endif

TEST(KavMem, CopyOwnersReleaseTheirCopy) {
    WideCopy wide = MakeWideCopy("abc");
    ASSERT_TRUE(wide);
    EXPECT_EQ(std::u16string(wide.get()), u"abc");
    NarrowCopy narrow = MakeNarrowCopy(u"xyz");
    ASSERT_TRUE(narrow);
    EXPECT_STREQ(narrow.get(), "xyz");
    // A second owner keeps the copy alive after the first goes.
    NarrowCopy other = narrow;
    narrow.reset();
    EXPECT_STREQ(other.get(), "xyz");
}

TEST(KavMem, GlobalBlocksZeroFilledOnRequest) {
    auto *zeroed = static_cast<unsigned char *>(GlobalBlockAlloc(300, 1));
    ASSERT_NE(zeroed, nullptr);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(zeroed[i], 0) << i;
    void *plain = GlobalBlockAlloc(16, 0);
    ASSERT_NE(plain, nullptr);
    std::memset(plain, 0xAB, 16);
    EXPECT_EQ(GlobalBlockFree(plain), 0);
    EXPECT_EQ(GlobalBlockFree(zeroed), 0);
}

}  // namespace
