// The matcher of the Windows tool's wildcard expansion: * and ? over whole
// characters (UTF-8), ASCII letters of either case alike, the rest as
// given; the system's own matching is not trusted, as it also matches the
// short 8.3 names.
#include <gtest/gtest.h>

#include "os/wildcards.h"

namespace {

struct WildcardCase {
    const char *pattern;
    const char *name;
    bool matches;
};

const WildcardCase WildcardCases[] = {
    {"*.gif", "anim.gif", true},
    {"*.gif", "anim.GIF", true},
    {"*.gif", "anim.gifx", false},
    {"*.gif", ".gif", true},
    {"*.gif", "anim.gi", false},
    {"a?c.gif", "abc.gif", true},
    {"a?c.gif", "ac.gif", false},
    {"a?c.gif", "aéc.gif", true},    // ? is one character, not one byte
    {"a??c.gif", "aéc.gif", false},
    {"*", "", true},
    {"*", "x", true},
    {"?", "", false},
    {"**a", "bba", true},
    {"*a*b", "xaxxb", true},
    {"*a*b", "xaxxbx", false},
    {"page-*.png", "page-001.png", true},
    {"ÉTÉ*.gif", "été.gif", false},  // only ASCII letters fold
    {"été*.gif", "été 1.gif", true},
    {"*é", "éé", true},
};

class ToolWildcards : public ::testing::TestWithParam<WildcardCase> {};

TEST_P(ToolWildcards, MatchesAsAListingWould) {
    const WildcardCase &c = GetParam();
    EXPECT_EQ(MatchesWildcard(c.pattern, c.name), c.matches) << c.pattern << " against " << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, ToolWildcards, ::testing::ValuesIn(WildcardCases));

TEST(ToolWildcardsExpand, ANameWithoutAWildcardIsItself) {
    EXPECT_EQ(ExpandWildcards("plain.gif"), std::vector<std::string>{"plain.gif"});
    EXPECT_EQ(ExpandWildcards("no-such-folder/*.gif"), std::vector<std::string>{"no-such-folder/*.gif"});
}

}  // namespace
