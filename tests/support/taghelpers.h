// Small helpers for tests that build and inspect host tag lists.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "abi/hosttags.h"

struct TagListDeleter {
    void operator()(TagList *list) const { TagListFree(list); }
};
using TagListPtr = std::unique_ptr<TagList, TagListDeleter>;

// A new empty list; fails the calling test when the host refuses.
TagListPtr MakeTagList();
// Adds a tag with one 32-bit value (or none) and returns it.
Tag *AddTag(TagList *list, int number, int type, std::optional<int32_t> value = std::nullopt);
// Adds an ASCII tag holding `text` (count = text bytes, NUL included when asked).
Tag *AddTextTag(TagList *list, int number, const std::string &text, bool countNul = true);
// The single value of a tag in the list, or nothing.
std::optional<int32_t> TagValue(TagList *list, int number);
// All values of a tag, read as `type`.
std::vector<uint32_t> TagValues(TagList *list, int number, int type = TagTypeLong);
uint32_t TagFlags(Tag *tag);
