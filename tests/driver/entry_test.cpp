// Set-up functions, display name, the unsupported page operations and the
// attach counter.
#include <gtest/gtest.h>

#include <cstring>

#include "driver/entrypoints.h"
#include "loc/vuzevir_ext.h"

namespace {

// A recognisable value that is stored and compared but not called. Slots filled with it beforehand
// show which ones a setup function wrote.
DriverEntry Sentinel() { return reinterpret_cast<DriverEntry>(static_cast<uintptr_t>(0x5A5A5A5A)); }

// How many slots the host says its table has, and which of the three optional ones must then be
// written.
struct SlotCase {
    int slotCount;
    bool slot23, slot24, slot25;
};

void PrintTo(const SlotCase &c, std::ostream *os) {
    *os << c.slotCount << " slots, writes 23 " << c.slot23 << ", 24 " << c.slot24 << ", 25 " << c.slot25;
}

class SetupExSlots : public ::testing::TestWithParam<SlotCase> {};

TEST_P(SetupExSlots, WritesExactlyTheSlotsTheCountAllows) {
    const SlotCase c = GetParam();
    DriverEntryTable table;
    for (auto &s : table.slot) s = Sentinel();
    int version = 0;
    ASSERT_EQ(KavIFSetupEx(&version, &table, c.slotCount), 0);
    EXPECT_EQ(version, 66);
    // The first 23 slots are filled whatever the count says, even for -1; the count governs only
    // the slots after them.
    for (int i = 0; i < 23; ++i) EXPECT_NE(table.slot[i], Sentinel()) << "slot " << i;
    // Slot n is written when the count is above n: a count of 24 reaches slot 23, and 25 adds slot
    // 24. Comparing both sides as booleans also catches a write past the count.
    EXPECT_EQ(table.slot[23] != Sentinel(), c.slot23);
    EXPECT_EQ(table.slot[24] != Sentinel(), c.slot24);
    EXPECT_EQ(table.slot[25] != Sentinel(), c.slot25);
    if (c.slot23) { EXPECT_EQ(table.slot[23], reinterpret_cast<DriverEntry>(KavGifGetIOFnsW)); }
    if (c.slot24) { EXPECT_EQ(table.slot[24], reinterpret_cast<DriverEntry>(KavGifGetFormatNameW)); }
    // The same function that slot 19 already holds.
    if (c.slot25) { EXPECT_EQ(table.slot[25], reinterpret_cast<DriverEntry>(KavGifSetIOFns)); }
}

INSTANTIATE_TEST_SUITE_P(Counts, SetupExSlots,
                         ::testing::Values(SlotCase{-1, false, false, false},
                                           SlotCase{23, false, false, false},
                                           SlotCase{24, true, false, false},
                                           SlotCase{25, true, true, false},
                                           SlotCase{26, true, true, true},
                                           SlotCase{40, true, true, true}));

TEST(Setup, FillsSlotsZeroToTwentyTwoInOrder) {
    DriverEntryTable table;
    for (auto &s : table.slot) s = Sentinel();
    int version = 0;
    ASSERT_EQ(KavIFSetup(&version, &table), 0);
    EXPECT_EQ(version, 66);
    // The position in this list is the slot number. The host finds functions by slot, so moving an
    // entry changes what it calls.
    const DriverEntry expected[] = {
        reinterpret_cast<DriverEntry>(KavGifNew),          reinterpret_cast<DriverEntry>(KavGifNew2),
        reinterpret_cast<DriverEntry>(KavGifFree),         reinterpret_cast<DriverEntry>(KavGifError),
        reinterpret_cast<DriverEntry>(KavGifDocOpen),      reinterpret_cast<DriverEntry>(KavGifDocClose),
        reinterpret_cast<DriverEntry>(KavGifDocTags),      reinterpret_cast<DriverEntry>(KavGifDocPageCount),
        reinterpret_cast<DriverEntry>(KavGifDocPageCheck), reinterpret_cast<DriverEntry>(KavGifDocPageMove),
        reinterpret_cast<DriverEntry>(KavGifDocPageDelete), reinterpret_cast<DriverEntry>(KavGifPageOpen),
        reinterpret_cast<DriverEntry>(KavGifPageReset),    reinterpret_cast<DriverEntry>(KavGifPageClose),
        reinterpret_cast<DriverEntry>(KavGifPageTags),     reinterpret_cast<DriverEntry>(KavGifPageRead),
        reinterpret_cast<DriverEntry>(KavGifPageWrite),    reinterpret_cast<DriverEntry>(KavGifPageGetData),
        reinterpret_cast<DriverEntry>(KavGifGetName),      reinterpret_cast<DriverEntry>(KavGifSetIOFns),
        reinterpret_cast<DriverEntry>(KavGifGetIOFns),     reinterpret_cast<DriverEntry>(KavGifGetFormatCount),
        reinterpret_cast<DriverEntry>(KavGifGetFormatName),
    };
    for (int i = 0; i < 23; ++i) EXPECT_EQ(table.slot[i], expected[i]) << "slot " << i;
    // KavIFSetup is given no count, so it cannot know whether the host's table has the later slots
    // and must leave them alone.
    for (int i = 23; i < 26; ++i) EXPECT_EQ(table.slot[i], Sentinel()) << "slot " << i;
}

// Serves both as the expected name and as the key for the translation, so it must match the
// driver's built-in text exactly.
constexpr const char *DisplayName = "Compuserve Graphics Interchange Format (*.GIF)";

TEST(GetName, ReturnsBuiltInNameAskingTheLengthTwice) {
    VuzevirClearTranslations();
    char name[128];
    // Filled with a non-zero byte so that the terminating NUL must come from the call and not from
    // a buffer that was zero already.
    std::memset(name, 'x', sizeof name);
    ASSERT_EQ(KavGifGetName(name), 0);
    EXPECT_STREQ(name, DisplayName);
    EXPECT_EQ(VuzevirCallCount("LocStringLength"), 2);
    EXPECT_EQ(VuzevirCallCount("LocStringCopy"), 1);
}

TEST(GetName, ReturnsTheTranslationOnceInstalled) {
    VuzevirClearTranslations();
    VuzevirSetTranslation(DisplayName, "Format GIF de Compuserve (*.GIF)");
    char name[128];
    std::memset(name, 'x', sizeof name);
    ASSERT_EQ(KavGifGetName(name), 0);
    EXPECT_STREQ(name, "Format GIF de Compuserve (*.GIF)");
    // These tests have no fixture to clean up, so the translation is removed here before another
    // test can see it.
    VuzevirClearTranslations();
}

TEST(PageMoveDelete, ExamineNothingAndSucceed) {
    // A null document works because neither function looks at its arguments; both just return 0.
    EXPECT_EQ(KavGifDocPageMove(nullptr, 1, 2, 3), 0);
    EXPECT_EQ(KavGifDocPageDelete(nullptr, 1, 2), 0);
}

TEST(AttachCounter, CountsProcessAttachAndRefusesDetachAtZero) {
    // The counter may already be above zero in a process that loaded the
    // shared library; bring it to zero first.
    while (KavGifAttachCount() > 0) ASSERT_EQ(KavGifLibraryNotify(nullptr, LibraryProcessDetach, nullptr), 1);
    // At zero a detach returns 0 and the counter stays there instead of going to -1.
    EXPECT_EQ(KavGifLibraryNotify(nullptr, LibraryProcessDetach, nullptr), 0);
    EXPECT_EQ(KavGifAttachCount(), 0);
    EXPECT_EQ(KavGifLibraryNotify(nullptr, LibraryProcessAttach, nullptr), 1);
    EXPECT_EQ(KavGifLibraryNotify(nullptr, LibraryProcessAttach, nullptr), 1);
    EXPECT_EQ(KavGifAttachCount(), 2);
    // Thread notices are accepted with 1 but leave the counter at 2; only process attach and
    // detach move it.
    EXPECT_EQ(KavGifLibraryNotify(nullptr, LibraryThreadAttach, nullptr), 1);
    EXPECT_EQ(KavGifLibraryNotify(nullptr, LibraryThreadDetach, nullptr), 1);
    EXPECT_EQ(KavGifAttachCount(), 2);
    EXPECT_EQ(KavGifLibraryNotify(nullptr, LibraryProcessDetach, nullptr), 1);
    EXPECT_EQ(KavGifLibraryNotify(nullptr, LibraryProcessDetach, nullptr), 1);
    EXPECT_EQ(KavGifAttachCount(), 0);
    EXPECT_EQ(KavGifLibraryNotify(nullptr, LibraryProcessDetach, nullptr), 0);
    EXPECT_EQ(KavGifAttachCount(), 0);
}

}  // namespace
