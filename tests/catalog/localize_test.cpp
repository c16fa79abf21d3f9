// Localized texts, and which of them may serve as format strings.
#include <gtest/gtest.h>

#include <string>

#include "catalog/localize.h"
#include "loc/vuzevir_ext.h"

namespace {

// One pair of format strings and whether SameConversions should find them interchangeable. The
// test asks in both argument orders, so a pair that fitted only one way round would fail whichever
// value `same` had.
struct ConversionCase {
    const char *a;
    const char *b;
    bool same;
};

// googletest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// ConversionCase.
void PrintTo(const ConversionCase &c, std::ostream *os) {
    *os << ::testing::PrintToString(c.a) << (c.same ? " fits " : " does not fit ") << ::testing::PrintToString(c.b);
}

class Conversions : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(Conversions, CompareNumberKindAndOrder) {
    const ConversionCase c = GetParam();
    EXPECT_EQ(SameConversions(c.a, c.b), c.same) << '"' << c.a << "\" / \"" << c.b << '"';
    EXPECT_EQ(SameConversions(c.b, c.a), c.same) << "reversed";
}

// Flags, width and precision may differ, and %% takes no argument, so it fits a text without
// placeholders. What must agree is the list of arguments: their number, order and size, so %ld
// does not fit %d, and %*d fails because the star takes an extra int. Numbered arguments are
// refused even where the count agrees, and so is a text that ends in a lone %.
INSTANTIATE_TEST_SUITE_P(
    Pairs, Conversions,
    ::testing::Values(ConversionCase{"is version %d.%d", "ist Version %d.%d", true},
                      ConversionCase{"no placeholder", "keiner, 100%%", true},
                      ConversionCase{"%s", "[%-20s]", true},
                      ConversionCase{"%d.%d", "%5d.%.3d", true},
                      ConversionCase{"%d", "%i", true},
                      ConversionCase{"%d.%d", "%d", false},
                      ConversionCase{"%d.%d", "%d.%d.%d", false},
                      ConversionCase{"%d %s", "%s %d", false},
                      ConversionCase{"%s", "%n", false},
                      ConversionCase{"%d", "%ld", false},
                      ConversionCase{"%d", "%*d", false},
                      ConversionCase{"%d.%d", "%2$d.%1$d", false},
                      ConversionCase{"%s", "%s%", false},
                      ConversionCase{"none", "%", false},
                      ConversionCase{"%d", "%hhhhhhhhhhd", false},
                      ConversionCase{"", "", true}));

class Localized : public ::testing::Test {
protected:
    // Translations are held outside the fixture, so they are cleared on both sides of each test to
    // keep one test's texts out of the next.
    void SetUp() override { VuzevirClearTranslations(); }
    void TearDown() override { VuzevirClearTranslations(); }
};

TEST_F(Localized, BuiltInTextsPassUnchangedWithoutATranslation) {
    EXPECT_EQ(LocalizeString("Compuserve (*.GIF)"), "Compuserve (*.GIF)");
    EXPECT_EQ(LocalizeMessage("is version %d.%d"), "is version %d.%d");
    EXPECT_EQ(VuzevirCallCount("LocStringLength"), 1);
    EXPECT_EQ(VuzevirCallCount("LocStringCopy"), 1);
    EXPECT_EQ(VuzevirCallCount("LocMessageLookup"), 1);
    // No translation: the built-in text is copied, not asked for.
    EXPECT_EQ(VuzevirCallCount("LocMessageCopy"), 0);
}

TEST_F(Localized, TranslationsReplaceTheTexts) {
    VuzevirSetTranslation("Compuserve (*.GIF)", "Compuserve-Grafik (*.GIF)");
    VuzevirSetTranslation("is version %d.%d", "ist Version %d.%d");
    EXPECT_EQ(LocalizeString("Compuserve (*.GIF)"), "Compuserve-Grafik (*.GIF)");
    EXPECT_EQ(LocalizeMessage("is version %d.%d"), "ist Version %d.%d");
    EXPECT_EQ(VuzevirCallCount("LocMessageCopy"), 1);
}

TEST_F(Localized, CheckedFormatFallsBackToTheBuiltInText) {
    const char *builtin = "is version %d.%d";
    const std::string good = "ist Version %d.%d";
    const std::string bad = "ist Version %s";
    EXPECT_EQ(CheckedFormat(good, builtin), good.c_str());
    // One %s stands against two %d here, so the translation would read the wrong arguments and the
    // built-in text is used.
    EXPECT_EQ(CheckedFormat(bad, builtin), builtin);
}

}  // namespace
