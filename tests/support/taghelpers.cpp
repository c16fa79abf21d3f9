/*
 * Wraps the host's C tag functions so that tests can build a list and read it back as plain C++
 * values. An unexpected refusal is recorded as a test failure without ending the test, while a
 * missing tag or value comes back as nothing or an empty vector.
 */
#include "support/taghelpers.h"

#include <gtest/gtest.h>

#include <cstring>

TagListPtr MakeTagList() {
    TagList *list = nullptr;
    EXPECT_EQ(TagListNew(&list), 0);
    return TagListPtr(list);
}

Tag *AddTag(TagList *list, int number, int type, std::optional<int32_t> value) {
    Tag *tag = TagNew(number, type, 0);
    EXPECT_NE(tag, nullptr);
    EXPECT_EQ(TagListAdd(list, tag), 0);
    if (value) TagSetValue(tag, *value);
    return tag;
}

Tag *AddTextTag(TagList *list, int number, const std::string &text, bool countNul) {
    Tag *tag = AddTag(list, number, TagTypeAscii);
    // For "abc" the count is 4 with the NUL and 3 without; c_str() holds the NUL either way.
    const int count = static_cast<int>(text.size() + (countNul ? 1 : 0));
    EXPECT_EQ(TagSetValues(tag, 0, TagTypeAscii, count, text.c_str()), 0);
    return tag;
}

std::optional<int32_t> TagValue(TagList *list, int number) {
    int32_t v = 0;
    if (TagGetValue(TagListFind(list, number), &v) != 0) return std::nullopt;
    return v;
}

std::vector<uint32_t> TagValues(TagList *list, int number, int type) {
    Tag *tag = TagListFind(list, number);
    int32_t count = 0;
    if (!tag || TagGetCount(tag, &count) != 0 || count <= 0) return {};
    std::vector<uint32_t> out(static_cast<size_t>(count));
    if (type == TagTypeLong) {
        EXPECT_EQ(TagGetValues(tag, 0, TagTypeLong, count, out.data()), 0);
    } else {
        // Eight bytes a value is the widest step the loop below takes.
        std::vector<uint8_t> raw(static_cast<size_t>(count) * 8);
        EXPECT_EQ(TagGetValues(tag, 0, type, count, raw.data()), 0);
        for (int i = 0; i < count; ++i) {
            uint32_t v = 0;
            // One byte a value for ASCII, two with the low byte first for the 16-bit types (0x34,
            // 0x12 gives 0x1234), otherwise the first four of each eight.
            if (type == TagTypeAscii) v = raw[i];
            else if (type == TagTypeShort || type == TagTypeUnicode) v = raw[2 * i] | (raw[2 * i + 1] << 8);
            else std::memcpy(&v, &raw[8 * i], 4);
            out[static_cast<size_t>(i)] = v;
        }
    }
    return out;
}

uint32_t TagFlags(Tag *tag) {
    uint32_t flags = 0;
    EXPECT_EQ(TagGetFlags(tag, &flags), 0);
    return flags;
}
