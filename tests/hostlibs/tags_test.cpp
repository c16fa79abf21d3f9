// The behaviours of the host tag library that the driver relies on.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "support/taghelpers.h"
#include "tags/vudorede_ext.h"

namespace {

// The list hands back the very pointers AddTag returned, by position and by number. A position
// equal to the count, or a number no tag has, gives nullptr rather than an error code.
TEST(HostTags, ListOwnsTagsAndFindsThemInOrder) {
    TagListPtr list = MakeTagList();
    Tag *a = AddTag(list.get(), TagPhotometric, TagTypeShort, 3);
    Tag *b = AddTag(list.get(), TagImageWidth, TagTypeLong, 40000);
    EXPECT_EQ(TagListCount(list.get()), 2);
    EXPECT_EQ(TagListAt(list.get(), 0), a);
    EXPECT_EQ(TagListAt(list.get(), 1), b);
    EXPECT_EQ(TagListAt(list.get(), 2), nullptr);
    EXPECT_EQ(TagListFind(list.get(), TagImageWidth), b);
    EXPECT_EQ(TagListFind(list.get(), 999), nullptr);
    EXPECT_EQ(TagValue(list.get(), TagImageWidth), 40000);
    int32_t number = 0, type = 0;
    EXPECT_EQ(KavtTagDescribe(b, &number, &type), 0);
    EXPECT_EQ(number, TagImageWidth);
    EXPECT_EQ(type, TagTypeLong);
    // The type pointer may be null when just the number is wanted. `number` still holds
    // TagImageWidth here, so the next check also shows that this call wrote to it.
    EXPECT_EQ(KavtTagDescribe(a, &number, nullptr), 0);
    EXPECT_EQ(number, TagPhotometric);
    EXPECT_EQ(KavtTagDescribe(nullptr, &number, &type), KavtStatusBadArgument);
}

TEST(HostTags, GetValueFailsForNullAndForATagWithoutValue) {
    TagListPtr list = MakeTagList();
    Tag *empty = AddTag(list.get(), TagFileName, TagTypeAscii);
    // 77 marks the output: after both failing reads it must still be there, so a caller's default
    // survives a tag without a value.
    int32_t v = 77;
    EXPECT_NE(TagGetValue(nullptr, &v), 0);
    EXPECT_NE(TagGetValue(empty, &v), 0);
    EXPECT_EQ(v, 77);
}

// One value stored as storeType and read back as readType. Where the read type is narrower,
// `expected` is the low part of the stored value.
struct ConversionCase {
    int storeType;
    int readType;
    uint32_t stored;
    uint32_t expected;
};

// googletest finds this by argument-dependent lookup and uses it to show the parameter in failure
// messages, in place of a byte dump.
void PrintTo(const ConversionCase &c, std::ostream *os) {
    *os << "type " << c.storeType << " " << c.stored << " read as type " << c.readType << " gives " << c.expected;
}

class HostTagConversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(HostTagConversion, ValuesConvertBetweenIntegerTypes) {
    const ConversionCase c = GetParam();
    TagListPtr list = MakeTagList();
    Tag *tag = AddTag(list.get(), TagColorMap, c.storeType);
    uint8_t in[8] = {};
    std::memcpy(in, &c.stored, 4);
    // A SHORT is copied in again as 16 bits, because the library reads a uint16_t from the buffer.
    // The ASCII case uses the first of the four bytes copied above, which is the low byte on a
    // little-endian host.
    if (c.storeType == TagTypeShort) {
        const uint16_t s = static_cast<uint16_t>(c.stored);
        std::memcpy(in, &s, 2);
    }
    ASSERT_EQ(TagSetValues(tag, 2, c.storeType, 1, in), 0);  // grows to 3 values
    int32_t count = 0;
    ASSERT_EQ(TagGetCount(tag, &count), 0);
    EXPECT_EQ(count, 3);
    uint8_t out[8] = {};
    ASSERT_EQ(TagGetValues(tag, 2, c.readType, 1, out), 0);
    uint32_t got = 0;
    // Looks at just as many bytes as the read type has: two for SHORT, low byte first, one for
    // ASCII, four otherwise.
    if (c.readType == TagTypeShort) got = out[0] | (out[1] << 8);
    else if (c.readType == TagTypeAscii) got = out[0];
    else std::memcpy(&got, out, 4);
    EXPECT_EQ(got, c.expected);
}

// Widening must not extend a sign: 65535 stays 65535 as a LONG. Narrowing drops the high bits
// without an error: 0x12345 becomes 0x2345 as a SHORT, and 0x1FF becomes 0xFF as a byte.
INSTANTIATE_TEST_SUITE_P(Types, HostTagConversion,
                         ::testing::Values(ConversionCase{TagTypeShort, TagTypeLong, 65535, 65535},
                                           ConversionCase{TagTypeLong, TagTypeShort, 0x12345, 0x2345},
                                           ConversionCase{TagTypeLong, TagTypeLong, 0x80000, 0x80000},
                                           ConversionCase{TagTypeAscii, TagTypeShort, 'G', 'G'},
                                           ConversionCase{TagTypeShort, TagTypeAscii, 0x1FF, 0xFF}));

// The count passed for a rational is in pairs, so 1 here moves two uint32_t, numerator first.
// Buffers need twice as many elements as the count says.
TEST(HostTags, RationalHoldsNumeratorAndDenominator) {
    TagListPtr list = MakeTagList();
    Tag *tag = AddTag(list.get(), TagXResolution, TagTypeRational);
    const uint32_t pair[2] = {72, 1};
    ASSERT_EQ(TagSetValues(tag, 0, TagTypeRational, 1, pair), 0);
    uint32_t out[2] = {};
    ASSERT_EQ(TagGetValues(tag, 0, TagTypeRational, 1, out), 0);
    EXPECT_EQ(out[0], 72u);
    EXPECT_EQ(out[1], 1u);
}

// One SHORT value per call is how colour maps arrive; such a call must
// behave as any other, before and after a test starts watching the calls.
TEST(HostTags, SingleShortValuesStoreGrowFlagAndFailAsAnyValues) {
    for (const bool watched : {false, true}) {
        SCOPED_TRACE(watched ? "watched" : "not watched");
        // Besides dropping planned failures, this starts the call count afresh, which the exact
        // count at the end of the round relies on.
        if (watched) KavtClearFailures();
        TagListPtr list = MakeTagList();
        Tag *tag = AddTag(list.get(), TagColorMap, TagTypeShort);
        ASSERT_EQ(TagSetCount(tag, 3), 0);
        const uint32_t half[2] = {7, 2};
        ASSERT_EQ(TagSetValues(tag, 1, TagTypeRational, 1, half), 0);
        // The count and the 7/2 stored above have raised the changed flag. It is cleared so that
        // the checks below see what the single-value calls do to it.
        TagSetFlags(tag, 0);

        const uint16_t seven = 7, zero = 0;
        EXPECT_EQ(TagSetValues(tag, 0, TagTypeShort, 1, &zero), 0);  // the value it holds
        EXPECT_EQ(TagFlags(tag), 0u);
        EXPECT_EQ(TagSetValues(tag, 1, TagTypeShort, 1, &seven), 0);  // 7 of 7/2 is not 7/1
        EXPECT_EQ(TagFlags(tag), TagFlagChanged);
        // The tag has three values, so writing at index 4 skips index 3. That gap must read as
        // zero, which all[3] checks below.
        EXPECT_EQ(TagSetValues(tag, 4, TagTypeShort, 1, &seven), 0);  // grows to 5
        EXPECT_LT(TagSetValues(tag, -1, TagTypeShort, 1, &seven), 0);
        EXPECT_LT(TagSetValues(tag, 0, TagTypeShort, 1, nullptr), 0);
        EXPECT_LT(TagSetValues(nullptr, 0, TagTypeShort, 1, &seven), 0);

        uint32_t second[2] = {};
        // Read as a rational to see the denominator: storing the SHORT 7 over 7/2 must give 7/1. A
        // read as SHORT would not show a 2 left behind.
        ASSERT_EQ(TagGetValues(tag, 1, TagTypeRational, 1, second), 0);
        EXPECT_EQ(second[0], 7u);
        EXPECT_EQ(second[1], 1u);
        uint16_t all[5] = {};
        ASSERT_EQ(TagGetValues(tag, 0, TagTypeShort, 5, all), 0);
        EXPECT_EQ(all[0], 0);
        EXPECT_EQ(all[3], 0);
        EXPECT_EQ(all[4], 7);
        if (watched) {
            // Refused calls count too: the rational one, three that succeed and three that fail
            // make 7.
            EXPECT_EQ(KavtCallCount("TagSetValues"), 7);
        }
    }
    KavtClearFailures();
}

// And one SHORT value per call is how a colour map is written out.
TEST(HostTags, SingleShortValuesReadBackAndFailAsAnyValues) {
    for (const bool watched : {false, true}) {
        SCOPED_TRACE(watched ? "watched" : "not watched");
        if (watched) KavtClearFailures();
        TagListPtr list = MakeTagList();
        Tag *tag = AddTag(list.get(), TagColorMap, TagTypeShort);
        const uint16_t values[3] = {65535, 257, 0};
        ASSERT_EQ(TagSetValues(tag, 0, TagTypeShort, 3, values), 0);
        for (int k = 0; k < 3; ++k) {
            uint16_t one = 1234;
            ASSERT_EQ(TagGetValues(tag, k, TagTypeShort, 1, &one), 0);
            EXPECT_EQ(one, values[k]);
        }
        uint16_t untouched = 1234;
        // The codes are told apart: a start past the values is -2, while a negative start or a
        // null pointer is -1. None of them may write to the output.
        EXPECT_EQ(TagGetValues(tag, 3, TagTypeShort, 1, &untouched), -2);  // past the values
        EXPECT_EQ(TagGetValues(tag, -1, TagTypeShort, 1, &untouched), -1);
        EXPECT_EQ(TagGetValues(nullptr, 0, TagTypeShort, 1, &untouched), -1);
        EXPECT_EQ(TagGetValues(tag, 0, TagTypeShort, 1, nullptr), -1);
        EXPECT_EQ(untouched, 1234);
        if (watched) {
            EXPECT_EQ(KavtCallCount("TagGetValues"), 7);
            // The number of calls to let pass is counted from here, not from the seven already
            // made, so 0 makes the very next read fail.
            KavtFailOperation("TagGetValues", 0, -9);
            EXPECT_EQ(TagGetValues(tag, 0, TagTypeShort, 1, &untouched), -9);
            EXPECT_EQ(untouched, 1234);
        }
    }
    KavtClearFailures();
}

// A tag's values grow from the one or two it holds itself to many, one
// value at a time or by a count, keeping what they held; values a count
// cut off and a later count brings back are zero again.
TEST(HostTags, ValuesKeepWhatTheyHeldAsTheyGrowAndShrink) {
    TagListPtr list = MakeTagList();
    Tag *tag = AddTag(list.get(), TagColorMap, TagTypeLong);
    ASSERT_EQ(TagSetValue(tag, 11), 0);
    // Each k equals the current count, so every call appends one value and the tag grows 39 times,
    // from 1 value to 40.
    for (int k = 1; k < 40; ++k) {
        const int32_t v = 100 + k;
        ASSERT_EQ(TagSetValues(tag, k, TagTypeLong, 1, &v), 0);
    }
    int32_t count = 0;
    ASSERT_EQ(TagGetCount(tag, &count), 0);
    EXPECT_EQ(count, 40);
    ASSERT_EQ(TagSetCount(tag, 1000), 0);
    int32_t all[1000] = {};
    ASSERT_EQ(TagGetValues(tag, 0, TagTypeLong, 1000, all), 0);
    EXPECT_EQ(all[0], 11);
    for (int k = 1; k < 40; ++k) EXPECT_EQ(all[k], 100 + k) << k;
    for (int k = 40; k < 1000; ++k) ASSERT_EQ(all[k], 0) << k;

    // Cutting to 2 drops the values from index 2 on, where 102 was. Growing to 5 must give 0
    // there, so old contents may not show through even if the store was kept.
    ASSERT_EQ(TagSetCount(tag, 2), 0);
    ASSERT_EQ(TagSetCount(tag, 5), 0);
    // Filled with -1 so that a zero found afterwards was written by the read.
    int32_t five[5] = {-1, -1, -1, -1, -1};
    ASSERT_EQ(TagGetValues(tag, 0, TagTypeLong, 5, five), 0);
    EXPECT_EQ(five[0], 11);
    EXPECT_EQ(five[1], 101);
    EXPECT_EQ(five[2], 0);
    EXPECT_EQ(five[3], 0);
    EXPECT_EQ(five[4], 0);
    uint32_t rational[2] = {};
    ASSERT_EQ(TagGetValues(tag, 4, TagTypeRational, 1, rational), 0);
    EXPECT_EQ(rational[1], 1u);  // a new value is 0/1
}

TEST(HostTags, ReadingPastTheValuesFails) {
    TagListPtr list = MakeTagList();
    Tag *tag = AddTag(list.get(), TagColorMap, TagTypeShort);
    ASSERT_EQ(TagSetCount(tag, 6), 0);
    uint16_t out[8];
    EXPECT_EQ(TagGetValues(tag, 0, TagTypeShort, 6, out), 0);
    // Values 4, 5 and 6 are asked for and the last one there is 5. The read fails as a whole
    // instead of returning the two that exist.
    EXPECT_LT(TagGetValues(tag, 4, TagTypeShort, 3, out), 0);
}

TEST(HostTags, ChangedFlagFollowsValueAndCountChanges) {
    TagListPtr list = MakeTagList();
    Tag *tag = AddTag(list.get(), TagBitsPerSample, TagTypeLong);
    EXPECT_EQ(TagFlags(tag) & TagFlagChanged, 0u);
    TagSetValue(tag, 8);
    EXPECT_NE(TagFlags(tag) & TagFlagChanged, 0u);

    TagSetFlags(tag, TagFlagInFile);  // flags are replaced, not merged
    EXPECT_EQ(TagFlags(tag), TagFlagInFile);
    TagSetValue(tag, 8);  // same value: no change
    EXPECT_EQ(TagFlags(tag), TagFlagInFile);
    TagSetValue(tag, 4);
    EXPECT_EQ(TagFlags(tag), TagFlagInFile | TagFlagChanged);

    TagSetFlags(tag, 0);
    // A new count raises the flag by itself, although the value already held stays the same.
    ASSERT_EQ(TagSetCount(tag, 5), 0);
    EXPECT_EQ(TagFlags(tag), TagFlagChanged);
}

TEST(HostTags, UnicodeTextIsCountedInUnitsAndReadAsTypeSeven) {
    TagListPtr list = MakeTagList();
    Tag *tag = AddTag(list.get(), TagFileName, TagTypeAscii);
    // Eight UTF-16 units without the terminator. The array holds nine, so the count passed and the
    // size of `out` both leave the NUL out.
    const char16_t text[] = u"d\u00e9j\u00e0.gif";
    ASSERT_EQ(KavtTagSetUnicodeText(tag, text, 8), 0);
    EXPECT_NE(TagFlags(tag) & TagFlagUnicode, 0u);
    int32_t count = 0;
    ASSERT_EQ(KavtTagUnicodeGetCount(tag, &count), 0);
    EXPECT_EQ(count, 8);
    char16_t out[8];
    ASSERT_EQ(TagGetValues(tag, 0, TagTypeUnicode, 8, out), 0);
    EXPECT_EQ(std::memcmp(out, text, sizeof out), 0);
}

// The second argument is how many calls pass first: with 1, the first add works, the second
// returns -77 and the third works again. The failed call is counted but adds nothing, hence three
// calls and two tags.
TEST(HostTags, InjectedFailureHitsTheChosenCallOnce) {
    KavtClearFailures();
    TagListPtr list = MakeTagList();
    KavtFailOperation("TagListAdd", 1, -77);
    EXPECT_EQ(TagListAdd(list.get(), TagNew(1, TagTypeLong, 0)), 0);
    EXPECT_EQ(TagListAdd(list.get(), TagNew(2, TagTypeLong, 0)), -77);
    EXPECT_EQ(TagListAdd(list.get(), TagNew(3, TagTypeLong, 0)), 0);
    EXPECT_EQ(TagListCount(list.get()), 2);
    EXPECT_EQ(KavtCallCount("TagListAdd"), 3);
    KavtClearFailures();
}

}  // namespace

namespace {

// A page's tags as the driver makes them: a dozen, one a colour map of 768
// values, all set to what `seed` gives; the values read back agree.
TagListPtr PageLikeList(uint16_t seed) {
    TagListPtr list = MakeTagList();
    // Numbers 256 to 266 make 11 tags, and the colour map is the twelfth. HoldsPage checks for
    // exactly 12, so a change to this range must be made there too.
    for (int number = 256; number < 267; ++number) AddTag(list.get(), number, TagTypeLong, seed + number);
    Tag *map = AddTag(list.get(), TagColorMap, TagTypeShort);
    if (TagSetCount(map, 768) != 0) return nullptr;
    for (int k = 0; k < 768; ++k) {
        const uint16_t v = static_cast<uint16_t>(seed + k);
        TagSetValues(map, k, TagTypeShort, 1, &v);
    }
    // Leaves flags that are not zero on the map, so that a later tag made from the same memory
    // would show them if they were not cleared.
    TagSetFlags(map, 0x40);
    return list;
}

// Recomputes what PageLikeList stored for the same seed. The map values are cast to 16 bits as
// they were there, so a sum past 65535 would wrap alike on both sides.
bool HoldsPage(TagList *list, uint16_t seed) {
    uint16_t map[768] = {};
    if (TagGetValues(TagListFind(list, TagColorMap), 0, TagTypeShort, 768, map) != 0) return false;
    for (int k = 0; k < 768; ++k) {
        if (map[k] != static_cast<uint16_t>(seed + k)) return false;
    }
    for (int number = 256; number < 267; ++number) {
        int32_t v = 0;
        if (TagGetValue(TagListFind(list, number), &v) != 0 || v != seed + number) return false;
    }
    return TagListCount(list) == 12;
}

}  // namespace

// What freed lists leave is used again by the next ones: a new list, tag and
// store hold nothing of what was there before (no values, zeros where a
// count makes room, 0/1 for a rational, no flags), however often.
TEST(HostTags, TagsAfterFreedListsStartEmpty) {
    for (int round = 0; round < 50; ++round) {
        TagListPtr old = PageLikeList(static_cast<uint16_t>(1000 + round));
        ASSERT_TRUE(old && HoldsPage(old.get(), static_cast<uint16_t>(1000 + round)));
        // Freed before the next list is made, so that its memory is there to be used again in this
        // round.
        old.reset();

        TagListPtr list = MakeTagList();
        EXPECT_EQ(TagListCount(list.get()), 0);
        Tag *map = AddTag(list.get(), TagColorMap, TagTypeShort);
        int32_t count = -1;
        ASSERT_EQ(TagGetCount(map, &count), 0);
        EXPECT_EQ(count, 0);
        uint32_t flags = 1;
        ASSERT_EQ(TagGetFlags(map, &flags), 0);
        EXPECT_EQ(flags, 0u);
        ASSERT_EQ(TagSetCount(map, 768), 0);
        uint16_t values[768];
        // The buffer, like `count`, `flags` and `pairs`, starts with something other than the
        // expected result, so a read that wrote nothing would fail the checks.
        std::memset(values, 0xEE, sizeof values);
        ASSERT_EQ(TagGetValues(map, 0, TagTypeShort, 768, values), 0);
        for (int k = 0; k < 768; ++k) ASSERT_EQ(values[k], 0) << "round " << round << " value " << k;
        Tag *rational = TagNew(TagXResolution, TagTypeRational, 3);
        ASSERT_NE(rational, nullptr);
        ASSERT_EQ(TagListAdd(list.get(), rational), 0);
        uint32_t pairs[6] = {9, 9, 9, 9, 9, 9};
        ASSERT_EQ(TagGetValues(rational, 0, TagTypeRational, 3, pairs), 0);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(pairs[2 * k], 0u);
            EXPECT_EQ(pairs[2 * k + 1], 1u);
        }
    }
}

// Lists are made and freed on several threads at once, some freed on
// another thread than the one that made them; none sees another's values.
TEST(HostTags, ListsOfManyThreadsKeepTheirOwnValues) {
    constexpr int Threads = 6;
    constexpr int Rounds = 150;
    // One slot for each thread and round. Thread t writes slots t * Rounds to t * Rounds + 149 and
    // the vector is never resized, so the workers need no lock.
    std::vector<TagListPtr> handedOver(Threads * Rounds);
    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t) {
        workers.emplace_back([t, &handedOver, &wrong] {
            for (int r = 0; r < Rounds; ++r) {
                // Rounds stays below 1000, so no two threads share a seed here: thread 2 has 2000
                // to 2149. A value leaking from another thread's list would therefore not match.
                const auto seed = static_cast<uint16_t>(t * 1000 + r);
                TagListPtr mine = PageLikeList(seed);
                TagListPtr other = PageLikeList(static_cast<uint16_t>(seed + 7));
                if (!mine || !other || !HoldsPage(mine.get(), seed)) ++wrong;
                // `other` outlives this thread and is checked in the second phase, while `mine` is
                // freed here at the end of the round by the thread that made it.
                handedOver[static_cast<size_t>(t * Rounds + r)] = std::move(other);
            }
        });
    }
    for (std::thread &w : workers) w.join();
    // The joined threads must go from the vector: the second loop of joins would otherwise call
    // join on them again, which throws.
    workers.clear();
    // Freed by threads that did not make them, while those threads make more.
    for (int t = 0; t < Threads; ++t) {
        workers.emplace_back([t, &handedOver, &wrong] {
            for (int r = 0; r < Rounds; ++r) {
                // Each worker takes the next block, the last one wrapping to the first. Thread 0
                // in round 0 takes slot 150, whose seed was 1 * 1000 + 0 + 7 = 1007.
                const size_t from = static_cast<size_t>(((t + 1) % Threads) * Rounds + r);
                const auto seed = static_cast<uint16_t>(((t + 1) % Threads) * 1000 + r + 7);
                if (!HoldsPage(handedOver[from].get(), seed)) ++wrong;
                handedOver[from].reset();
                TagListPtr fresh = PageLikeList(static_cast<uint16_t>(r));
                if (!fresh || !HoldsPage(fresh.get(), static_cast<uint16_t>(r))) ++wrong;
            }
        });
    }
    for (std::thread &w : workers) w.join();
    // The workers just count mismatches in the atomic, and the one check is made here after all
    // have been joined.
    EXPECT_EQ(wrong.load(), 0);
}
