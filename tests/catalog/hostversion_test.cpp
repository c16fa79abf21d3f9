// Reading the loaded host's version and deciding on it, with the warning
// for a host that is too old.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "catalog/hosttesting.h"
#include "catalog/hostversion.h"
#include "loc/vuzevir_ext.h"

namespace {

constexpr const char *ShortName = "Compuserve (*.GIF)";

struct ParseCase {
    const char *text;
    // An upper limit on the characters read. 99 is more than any of the texts holds, so those end
    // at their NUL, while "51.180" with 4 is read as "51.1" and gives 51 and 1.
    size_t length;
    int32_t major;
    int32_t minor;
};

void PrintTo(const ParseCase &c, std::ostream *os) {
    *os << ::testing::PrintToString(c.text) << " in " << c.length << " gives major " << c.major << ", minor " << c.minor;
}

class HostVersionParse : public ::testing::TestWithParam<ParseCase> {};

// A character makes the value ten times itself plus the character's code less 48, digit or not. So
// "5a" gives 5 * 10 + (97 - 48) = 99, "/" gives 47 - 48 = -1 and " 3" gives -16 * 10 + 3 = -157.
// The first dot switches from major to minor and a second ends the reading: "1.2.3" gives 1 and 2.
// A part without characters is 0.
TEST_P(HostVersionParse, CountsEveryCharacterUpToTheDots) {
    const ParseCase c = GetParam();
    int32_t major = 0;
    int32_t minor = 0;
    ParseHostVersion(c.text, c.length, major, minor);
    EXPECT_EQ(major, c.major) << c.text;
    EXPECT_EQ(minor, c.minor) << c.text;
}

// 4294967296 wraps to 0 in 32 bits; 4294967297 to 1.
INSTANTIATE_TEST_SUITE_P(
    Texts, HostVersionParse,
    ::testing::Values(ParseCase{"51.180.0.7", 99, 51, 180}, ParseCase{"52", 99, 52, 0},
                      ParseCase{"50.99", 99, 50, 99}, ParseCase{"", 99, 0, 0},
                      ParseCase{"5a.1", 99, 5 * 10 + ('a' - 48), 1},
                      ParseCase{"/./", 99, -1, -1}, ParseCase{".", 99, 0, 0},
                      ParseCase{"1.2.3", 99, 1, 2}, ParseCase{"51.180", 4, 51, 1},
                      ParseCase{"7. 3", 99, 7, 10 * (' ' - 48) + 3},
                      ParseCase{"4294967297.4294967296", 99, 1, 0}));

// What one copy of the host library makes of the version check.
struct DecisionCase {
    const char *module;  // null: nothing to load
    const char *name;    // the name the check looks for
    // Two pairs are no real versions: 0 and -1 stand for a version that could not be determined,
    // which passes, and 0 and 0 for version information without a usable version, which fails with
    // a text of its own.
    int32_t major;
    int32_t minor;
    int result;
    const char *versionText;  // of the warning; null when there is none
};

void PrintTo(const DecisionCase &c, std::ostream *os) { *os << c.name; }

class HostVersionDecision : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(HostVersionDecision, ReadsOnceAndWarnsAtEveryFailingCheck) {
    const DecisionCase c = GetParam();
    // Translations last beyond a single test, and the expected warning is built from the built-in
    // texts.
    VuzevirClearTranslations();
    // The copy has to be loaded before the first Check, which reads the version. Where the module
    // is null, loading the absent name must fail, and the assertion covers both outcomes.
    const LoadedHostCopy copy(c.module ? c.module : "vudorede_absent.dll");
    ASSERT_EQ(copy.loaded(), c.module != nullptr);
    WarningRecorder warnings;
    HostVersionState state(c.name);
    EXPECT_EQ(state.Check(ShortName), c.result);
    EXPECT_EQ(state.hostMajor(), c.major);
    EXPECT_EQ(state.hostMinor(), c.minor);
    // Later checks reuse the version read by the first, yet a failing one shows its warning again,
    // so three checks give three warnings.
    EXPECT_EQ(state.Check(ShortName), c.result);
    EXPECT_EQ(state.Check(ShortName), c.result);
    const std::vector<ShownWarning> shown = warnings.shown();
    if (!c.versionText) {
        EXPECT_TRUE(shown.empty());
        return;
    }
    ASSERT_EQ(shown.size(), 3u);
    for (const ShownWarning &w : shown) {
        EXPECT_EQ(w.message, HostWarningText(ShortName, c.versionText));
        EXPECT_EQ(w.caption, HostWarningCaption);
        EXPECT_EQ(w.style, HostWarningStyle);
    }
}

// The limit is 51.180 with the major compared first: 52.0 passes although its minor is below 180,
// and 51.179 fails by one. 0.5 is reported with its number, since the text without a version is
// for 0 and 0 together.
INSTANTIATE_TEST_SUITE_P(
    Hosts, HostVersionDecision,
    ::testing::Values(
        DecisionCase{"vudorede_v51_180.dll", "vudorede_v51_180.dll", 51, 180, 0, nullptr},
        DecisionCase{"vudorede_v51_179.dll", "vudorede_v51_179.dll", 51, 179, -4594, "is version 51.179"},
        DecisionCase{"vudorede_v52_0.dll", "vudorede_v52_0.dll", 52, 0, 0, nullptr},
        DecisionCase{"vudorede_v0_5.dll", "vudorede_v0_5.dll", 0, 5, -4594, "is version 0.5"},
        // No version information at all: the version cannot be determined.
        DecisionCase{"vudorede_noinfo.dll", "vudorede_noinfo.dll", 0, -1, 0, nullptr},
        DecisionCase{"vudorede_emptyversion.dll", "vudorede_emptyversion.dll", 0, 0, -4594,
                     "has no version information"},
        DecisionCase{"vudorede_emptytranslation.dll", "vudorede_emptytranslation.dll", 0, 0, -4594,
                     "has no version information"},
        DecisionCase{"vudorede_notranslation.dll", "vudorede_notranslation.dll", 0, -1, 0, nullptr},
#if !defined(_WIN32)
        // Version information that is there but cannot be read.
        DecisionCase{"vudorede_unreadable.dll", "vudorede_unreadable.dll", 0, 0, -4594,
                     "has no version information"},
#endif
        DecisionCase{nullptr, "vudorede_absent.dll", 0, -1, 0, nullptr}),
    [](const ::testing::TestParamInfo<DecisionCase> &info) {
        // A gtest name cannot hold a dot, so it is cut at the first: "vudorede_v51_180.dll" gives
        // "vudorede_v51_180".
        std::string name = info.param.name;
        return name.substr(0, name.find('.'));
    });

// The first Check finds no module and keeps 0 and -1, which passes. That outcome stays with the
// state object, so the 0.5 copy loaded afterwards still passes there, and it takes a new
// HostVersionState to read again.
TEST(HostVersionCheck, AModuleMissingAtTheFirstCheckIsNotReadAgain) {
    WarningRecorder warnings;
    HostVersionState state("vudorede_v0_5.dll");
    EXPECT_EQ(state.Check(ShortName), 0);
    const LoadedHostCopy copy("vudorede_v0_5.dll");
    ASSERT_TRUE(copy.loaded());
    EXPECT_EQ(state.Check(ShortName), 0);
    EXPECT_EQ(state.hostMinor(), -1);
    EXPECT_EQ(warnings.count(), 0u);
    // A first read now finds the old version.
    HostVersionState fresh("vudorede_v0_5.dll");
    EXPECT_EQ(fresh.Check(ShortName), -4594);
    EXPECT_EQ(warnings.count(), 1u);
}

TEST(HostVersionCheck, ConcurrentFirstChecksAllSeeTheWholeRead) {
    VuzevirClearTranslations();
    const LoadedHostCopy copy("vudorede_v51_179.dll");
    ASSERT_TRUE(copy.loaded());
    WarningRecorder warnings;
    HostVersionState state("vudorede_v51_179.dll");
    constexpr int Threads = 8;
    // 1 is neither verdict of Check, so a thread that stored nothing would be noticed.
    std::vector<int> results(Threads, 1);
    std::vector<std::thread> threads;
    for (int i = 0; i < Threads; ++i) {
        // The index is captured by value because the loop goes on changing it. Each thread writes
        // its own element, so the vector needs no lock, and the joins come before the results are
        // read.
        threads.emplace_back([&state, &results, i] { results[static_cast<size_t>(i)] = state.Check(ShortName); });
    }
    for (std::thread &t : threads) t.join();
    for (int r : results) EXPECT_EQ(r, -4594);
    const std::vector<ShownWarning> shown = warnings.shown();
    ASSERT_EQ(shown.size(), static_cast<size_t>(Threads));
    // None acted on the 0 and 0 of a read in progress.
    for (const ShownWarning &w : shown) EXPECT_EQ(w.message, HostWarningText(ShortName, "is version 51.179"));
}

TEST(HostVersionCheck, TheProcessHostIsTheBuiltStandIn) {
    int32_t major = 0;
    int32_t minor = 0;
    ParseHostVersion(KAV_TEST_HOST_VERSION, sizeof KAV_TEST_HOST_VERSION, major, minor);
    // -7 makes an output that was never written fail the comparison.
    int32_t readMajor = -7;
    int32_t readMinor = -7;
    ReadHostVersion("vudorede.dll", readMajor, readMinor);
    EXPECT_EQ(readMajor, major);
    EXPECT_EQ(readMinor, minor);
}

// Translations of all seven texts, and what the warning becomes with them.
struct Translation {
    const char *builtin;
    const char *translated;
};

// Clearing on both sides keeps translations from passing between these tests and others. The
// recorder is a member, so its hook is in place before SetUp and until after TearDown.
class HostWarningTranslated : public ::testing::Test {
protected:
    void SetUp() override { VuzevirClearTranslations(); }
    void TearDown() override { VuzevirClearTranslations(); }
    static void Install(const std::vector<Translation> &ts) {
        for (const Translation &t : ts) VuzevirSetTranslation(t.builtin, t.translated);
    }
    WarningRecorder warnings;
};

TEST_F(HostWarningTranslated, TranslationsReplaceTheTextsAndKeepTheirPlaceholders) {
    // The doubled percent in "(100%%)" takes no argument, so that translation still matches the
    // two %d of the built-in text and prints a single percent sign.
    Install({{"has no version information", "hat keine Versionsangabe"},
             {"is version %d.%d", "hat Version %d.%d"},
             {"Couldn't load file driver for %s files.", "Dateitreiber fuer %s geht nicht."},
             {"It requires a RAVARUZ library of version %d.%d or newer.", "Braucht RAVARUZ %d.%d (100%%)."},
             {"The loaded version of RAVARUZ %s.", "RAVARUZ %s."},
             {"You may receive this warning for other file drivers also.", "Auch andere."},
             {"Can't load file driver", "Treiber geht nicht"}});
    // The majors are equal, so 7 against 180 decides. The version text is filled in first and then
    // becomes the %s of the RAVARUZ line; 0 and 0 picks the text without numbers.
    EXPECT_EQ(HostVersionDecide(51, 7, "GIF"), -4594);
    EXPECT_EQ(HostVersionDecide(0, 0, "GIF"), -4594);
    const std::vector<ShownWarning> shown = warnings.shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].message,
              "Dateitreiber fuer GIF geht nicht.\nBraucht RAVARUZ 51.180 (100%).\nRAVARUZ hat Version 51.7.\nAuch andere.");
    EXPECT_EQ(shown[1].message,
              "Dateitreiber fuer GIF geht nicht.\nBraucht RAVARUZ 51.180 (100%).\nRAVARUZ hat keine Versionsangabe.\nAuch andere.");
    EXPECT_EQ(shown[0].caption, "Treiber geht nicht");
    EXPECT_EQ(shown[0].style, HostWarningStyle);
}

// A translation serves as a format only if its conversions agree with those of the built-in text;
// otherwise that text falls back to the built-in wording. An int read through %s, or an added %s
// with no argument behind it, is undefined behaviour, and %n writes to memory. Reordered arguments
// as in "%2$d.%1$d" are refused too.
TEST_F(HostWarningTranslated, TranslationsWithOtherConversionsAreNotUsedAsFormats) {
    Install({{"is version %d.%d", "is version %s"},
             {"Couldn't load file driver for %s files.", "%s %s %s %n"},
             {"It requires a RAVARUZ library of version %d.%d or newer.", "needs %2$d.%1$d"},
             {"The loaded version of RAVARUZ %s.", "RAVARUZ %s (%d)."},
             {"You may receive this warning for other file drivers also.", "also %s"},
             {"Can't load file driver", "%s%s%s"}});
    EXPECT_EQ(HostVersionDecide(51, 179, ShortName), -4594);
    const std::vector<ShownWarning> shown = warnings.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message, HostWarningText(ShortName, "is version 51.179"));
    EXPECT_EQ(shown[0].caption, HostWarningCaption);
}

TEST_F(HostWarningTranslated, LongTextsAreCutAtTheirBuffers) {
    const std::string longName(500, 'n');
    const std::string longVersion = "version " + std::string(100, 'v') + " %d.%d";
    Install({{"is version %d.%d", longVersion.c_str()}});
    EXPECT_EQ(HostVersionDecide(1, 2, longName.c_str()), -4594);
    const std::vector<ShownWarning> shown = warnings.shown();
    ASSERT_EQ(shown.size(), 1u);
    // 259 characters and the NUL: the first line alone fills the message.
    const std::string expected = ("Couldn't load file driver for " + longName).substr(0, 259);
    // The opening words take 30 characters, so 229 of the 500 n's fit, and the line break and the
    // later lines are lost.
    EXPECT_EQ(shown[0].message, expected);
    // Short texts bring the next message to 50 characters, well below 259, so the cut seen there
    // is that of the version text alone. Clearing removes the long version text as well, so it is
    // installed again.
    VuzevirClearTranslations();
    Install({{"The loaded version of RAVARUZ %s.", "%s"},
             {"Couldn't load file driver for %s files.", "%s"},
             {"It requires a RAVARUZ library of version %d.%d or newer.", "%d.%d"},
             {"You may receive this warning for other file drivers also.", "-"}});
    Install({{"is version %d.%d", longVersion.c_str()}});
    EXPECT_EQ(HostVersionDecide(1, 2, "G"), -4594);
    // The version text keeps 39 characters of its 40 bytes.
    EXPECT_EQ(warnings.shown().at(1).message, "G\n51.180\n" + longVersion.substr(0, 39) + "\n-");
}

#if !defined(_WIN32)
// Without a hook the warning is one line on standard error (on Windows it
// would be a message box waiting for a person).
TEST(HostWarning, WithoutAHookIsOneLineOnStandardError) {
    ::testing::internal::CaptureStderr();
    platform::ShowWarning("first\nsecond\nthird", "Caption", HostWarningStyle);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Caption: first second third\n");
}
#endif

}  // namespace
