// A process whose host library is too old (51.179.9.9): every catalog call
// is refused and shows the warning again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "abi/entrytable.h"
#include "catalog/hosttesting.h"
#include "tags/vudorede_ext.h"

namespace {

const std::string Expected = HostWarningText("Compuserve (*.GIF)", "is version 51.179");

// A failed ASSERT leaves this helper but not the calling test, which goes on with its own checks.
void ExpectWarnings(WarningRecorder &warnings, size_t count) {
    const std::vector<ShownWarning> shown = warnings.shown();
    ASSERT_EQ(shown.size(), count);
    for (const ShownWarning &w : shown) {
        EXPECT_EQ(w.message, Expected);
        EXPECT_EQ(w.caption, HostWarningCaption);
        EXPECT_EQ(w.style, HostWarningStyle);
    }
}

TEST(OldHost, ThreeCountCallsShowThreeWarningsAndNoFormats) {
    WarningRecorder warnings;
    // Comparing this value before and after shows that no refused call reached the host's catalog
    // services.
    const int servicesBefore = KavtLastCatalogCall(nullptr);
    for (int i = 0; i < 3; ++i) {
        // Starting at 9 proves that the refused call itself stores the zero.
        int16_t count = 9;
        EXPECT_EQ(KavGifGetFormatCount(1, 2, &count), 0);
        EXPECT_EQ(count, 0);
    }
    // A null count pointer is accepted and still warns, which makes 3 + 1 = 4 warnings.
    EXPECT_EQ(KavGifGetFormatCount(1, 2, nullptr), 0);
    ExpectWarnings(warnings, 4);
    EXPECT_EQ(KavtLastCatalogCall(nullptr), servicesBefore);
}

TEST(OldHost, NamesAreRefusedWithTheWarning) {
    WarningRecorder warnings;
    const int servicesBefore = KavtLastCatalogCall(nullptr);
    char name[32] = "untouched";
    EXPECT_EQ(KavGifGetFormatName(0, reinterpret_cast<intptr_t>(name), sizeof name, 0, 0), -4594);
    // 16 wide characters take 32 bytes, exactly the size of `name`.
    EXPECT_EQ(KavGifGetFormatNameW(0, reinterpret_cast<intptr_t>(name), 16, 0, 0), -4594);
    EXPECT_EQ(KavGifGetFormatName(1, 0, 0, 0, 0), -4594);
    ExpectWarnings(warnings, 3);
    EXPECT_STREQ(name, "untouched");
    EXPECT_EQ(KavtLastCatalogCall(nullptr), servicesBefore);
}

}  // namespace
