// The Windows tool's names go UTF-16 -> UTF-8 -> UTF-16: every name
// Windows can hold must come back unit for unit (unpaired surrogates
// too), UTF-8 must be the standard one for every paired text, bytes that
// are no UTF-8 must decode to U+FFFD without taking valid bytes with them,
// and a character cut between two reads of the console relay must wait
// for its other bytes.
#include <gtest/gtest.h>

#include <string>

#include "os/wtf8.h"

namespace {

std::u16string Wide(const std::string &text, bool final = true, size_t *used = nullptr) {
    std::u16string out;
    const size_t n = wtf8::ToWide(text.data(), text.size(), out, final);
    if (used) *used = n;
    return out;
}

std::string Narrow(const std::u16string &text) { return wtf8::FromWide(text.data(), text.size()); }

TEST(Wtf8, StandardUtf8BothWays) {
    struct Case {
        std::u16string wide;
        std::string narrow;
    };
    const Case cases[] = {
        {u"", ""},
        {u"plain.gif", "plain.gif"},
        {u"caf\u00e9.gif", "caf\xc3\xa9.gif"},
        {u"\u041f\u0440\u0438\u0432\u0435\u0442", "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82"},
        {u"\u65e5\u672c", "\xe6\x97\xa5\xe6\x9c\xac"},
        {u"\u07ff\u0800\uffff", "\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf"},
        {u"\U0001F600x", "\xf0\x9f\x98\x80x"},     // a pair is one 4-byte character
        {u"\U0010FFFF", "\xf4\x8f\xbf\xbf"},
        {std::u16string(1, u'\0') + u"a", std::string(1, '\0') + "a"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Narrow(c.wide), c.narrow);
        EXPECT_EQ(Wide(c.narrow), c.wide);
    }
}

TEST(Wtf8, UnpairedSurrogatesComeBack) {
    const std::u16string names[] = {
        std::u16string(1, char16_t(0xD800)),
        std::u16string(1, char16_t(0xDFFF)) + u"b",
        u"a" + std::u16string(1, char16_t(0xDC00)) + std::u16string(1, char16_t(0xD800)),  // low before high
        std::u16string(2, char16_t(0xDBFF)),
    };
    for (const std::u16string &name : names) {
        const std::string narrow = Narrow(name);
        EXPECT_EQ(narrow.find('?'), std::string::npos);
        EXPECT_EQ(Wide(narrow), name);
    }
    EXPECT_EQ(Narrow(std::u16string(1, char16_t(0xD800))), "\xed\xa0\x80");
}

TEST(Wtf8, BytesThatAreNoUtf8) {
    struct Case {
        std::string narrow;
        std::u16string wide;
    };
    const Case cases[] = {
        {"\xe9.gif", u"\ufffd.gif"},               // a code page's byte
        {"\x80", u"\ufffd"},                       // a continuation alone
        {"\xc0\xaf", u"\ufffd\ufffd"},             // an overlong '/'
        {"\xe0\x80\xaf", u"\ufffd\ufffd\ufffd"},   // overlong in three
        {"\xf4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},  // past U+10FFFF
        {"\xe6\x97" "a", u"\ufffd\ufffd" "a"},     // cut short, the next byte kept
        {"\xf0\x9f\x98", u"\ufffd\ufffd\ufffd"},   // cut at the end of the last read
        {"\xff\xfe", u"\ufffd\ufffd"},
    };
    for (const Case &c : cases) EXPECT_EQ(Wide(c.narrow), c.wide) << c.narrow.size();
}

TEST(Wtf8, ACharacterCutBetweenReadsWaits) {
    const std::string text = "\xe6\x97\xa5\xf0\x9f\x98\x80";
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        size_t used = 0;
        std::u16string got = Wide(text.substr(0, cut), false, &used);
        const std::string rest = text.substr(used);
        got += Wide(rest);
        EXPECT_EQ(got, u"\u65e5\U0001F600") << cut;
        EXPECT_TRUE(used == 0 || used == 3 || used == 7) << cut;
    }
    // Bytes that can begin nothing are not held back.
    size_t used = 0;
    EXPECT_EQ(Wide("a\x80", false, &used), u"a\ufffd");
    EXPECT_EQ(used, 2u);
}

}  // namespace
