// The base of a temporary file's name: the output's own name while its
// temporary name fits the longest name, else a start cut between
// characters and a hash of the whole, so that two long names of the same
// start never take each other's temporary files for their own.
#include <gtest/gtest.h>

#include <string>

#include "files/partfile.h"

namespace {

constexpr size_t Longest = 255;
const std::string Suffix = ".0123456789abcdef.part";

template <class Char>
size_t Measured(const std::basic_string<Char> &name) {
    size_t size = 0;
    for (Char c : name) size += NameUnitSize(c);
    return size;
}

// Whether the end of `base` is its start, "~" and 8 lowercase hex digits.
template <class Char>
bool Shortened(const std::basic_string<Char> &part, const std::basic_string<Char> &base) {
    if (part.size() < 9 || part[part.size() - 9] != Char('~')) return false;
    for (size_t k = part.size() - 8; k < part.size(); ++k) {
        const Char c = part[k];
        if (!((c >= Char('0') && c <= Char('9')) || (c >= Char('a') && c <= Char('f')))) return false;
    }
    return base.compare(0, part.size() - 9, part, 0, part.size() - 9) == 0;
}

TEST(PartBase, ANameWhoseTemporaryNameFitsIsItself) {
    for (size_t size : {1u, 100u, 233u}) {
        const std::string base(size, 'a');
        EXPECT_EQ(PartBase(base, Longest), base) << size;
    }
}

TEST(PartBase, LongerNamesAreCutToFitWithTheirHash) {
    for (size_t size : {234u, 240u, 255u}) {
        const std::string base(size, 'a');
        const std::string part = PartBase(base, Longest);
        EXPECT_TRUE(Shortened(part, base)) << part;
        EXPECT_LE(part.size() + Suffix.size(), Longest) << size;
        EXPECT_TRUE(IsPartName(part + Suffix, part));
        EXPECT_EQ(PartBase(base, Longest), part) << "the same name, the same base";
    }
}

TEST(PartBase, LongNamesOfTheSameStartHaveTheirOwnBases) {
    const std::string a = std::string(240, 'b') + "1.gif", b = std::string(240, 'b') + "2.gif";
    const std::string partA = PartBase(a, Longest), partB = PartBase(b, Longest);
    EXPECT_NE(partA, partB);
    EXPECT_TRUE(IsPartName(partA + Suffix, partA));
    EXPECT_FALSE(IsPartName(partA + Suffix, partB));
    EXPECT_FALSE(IsPartName(a + Suffix, partA)) << "the uncut name is no temporary name of the cut one";
}

TEST(PartBase, NoCutInsideAUtf8Character) {
    std::string base;
    for (int k = 0; k < 120; ++k) base += "\xc3\xa9";  // 240 bytes of two-byte letters
    for (size_t shift = 0; shift < 3; ++shift) {
        const std::string shifted = std::string(shift, 'x') + base;
        const std::string part = PartBase(shifted, Longest);
        ASSERT_TRUE(Shortened(part, shifted));
        const std::string start = part.substr(0, part.size() - 9);
        EXPECT_EQ((start.size() - shift) % 2, 0u) << "cut inside a character, shift " << shift;
        EXPECT_LE(part.size() + Suffix.size(), Longest);
    }
}

TEST(PartBase, AWindowsNameIsMeasuredInUtf8AndNoPairIsCut) {
    // 100 pairs: 200 UTF-16 units, but 400 bytes in UTF-8.
    std::u16string pairs;
    for (int k = 0; k < 100; ++k) pairs += u"\xd83d\xde00";
    for (size_t shift = 0; shift < 2; ++shift) {
        const std::u16string base = std::u16string(shift, u'x') + pairs;
        const std::u16string part = PartBase(base, Longest);
        ASSERT_TRUE(Shortened(part, base));
        const std::u16string start = part.substr(0, part.size() - 9);
        EXPECT_EQ((start.size() - shift) % 2, 0u) << "a pair was cut, shift " << shift;
        EXPECT_LE(Measured(part) + Suffix.size(), Longest);
    }
    // Three-byte letters: 100 units fit as units, not as bytes.
    const std::u16string letters(100, u'\x4e2d');
    const std::u16string cut = PartBase(letters, Longest);
    EXPECT_TRUE(Shortened(cut, letters));
    EXPECT_LE(Measured(cut) + Suffix.size(), Longest);
    EXPECT_EQ(PartBase(std::u16string(70, u'\x4e2d'), Longest), std::u16string(70, u'\x4e2d'));
}

}  // namespace
