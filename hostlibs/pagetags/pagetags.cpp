#include "pagetags/pagetags.h"

#include <utility>

#include "abi/errors.h"
#include "abi/hosttags.h"

namespace {

// One field both ways, by its type: a plain value is always there, an
// optional one only when it holds a value.
int SetField(TagList *tags, int number, int32_t value) { return SetOrAddTagValue(tags, number, value); }
int SetField(TagList *tags, int number, const std::optional<int32_t> &value) {
    return value ? SetOrAddTagValue(tags, number, *value) : 0;
}
void ReadField(TagList *tags, int number, int32_t &value) { value = FindTagValue(tags, number).value_or(0); }
void ReadField(TagList *tags, int number, std::optional<int32_t> &value) { value = FindTagValue(tags, number); }

// An Ascii tag's text without its NUL into `text`, none when the list has
// no such tag or it no values. 0, or the host's code.
int ReadTextTag(TagList *tags, int number, std::optional<std::string> &text) {
    text.reset();
    Tag *tag = TagListFind(tags, number);
    int32_t count = 0;
    if (!tag || TagGetCount(tag, &count) != 0 || count <= 0) return 0;
    std::string value(static_cast<size_t>(count), '\0');
    const int rc = TagGetValues(tag, 0, TagTypeAscii, count, &value[0]);
    if (rc != 0) return rc;
    while (!value.empty() && value.back() == '\0') value.pop_back();
    text = std::move(value);
    return 0;
}

// The list's tag `number`, added of `type` where the list has none; null
// with the host's code in `rc` where it cannot be had.
Tag *FoundOrAdded(TagList *tags, int number, int type, int &rc) {
    rc = 0;
    Tag *tag = TagListFind(tags, number);
    if (tag) return tag;
    tag = TagNew(number, type, 0);
    if (!tag) {
        rc = KavErrNoMemory;
        return nullptr;
    }
    rc = TagListAdd(tags, tag);  // a refused tag is the list's to free
    return rc == 0 ? tag : nullptr;
}

// A tag's values of `type` (Ascii bytes or Short values), none where the
// list has no such tag. 0, or the host's code.
template <typename T>
int ReadValuesTag(TagList *tags, int number, int type, std::optional<std::vector<T>> &values) {
    values.reset();
    Tag *tag = TagListFind(tags, number);
    if (!tag) return 0;
    int32_t count = 0;
    int rc = TagGetCount(tag, &count);
    if (rc != 0) return rc;
    std::vector<T> v(static_cast<size_t>(count > 0 ? count : 0));
    if (count > 0) rc = TagGetValues(tag, 0, type, count, v.data());
    if (rc == 0) values = std::move(v);
    return rc;
}

// The values into the tag, added of `type` where the list has none; a tag
// of none is left out.
template <typename T>
int SetValuesTag(TagList *tags, int number, int type, const std::optional<std::vector<T>> &values) {
    if (!values) return 0;
    int rc = 0;
    Tag *tag = FoundOrAdded(tags, number, type, rc);
    if (!tag) return rc;
    const int count = static_cast<int>(values->size());
    rc = TagSetCount(tag, count);
    return rc != 0 || count == 0 ? rc : TagSetValues(tag, 0, type, count, values->data());
}

// The text and its NUL into the Ascii tag, added where the list has none.
int SetTextTag(TagList *tags, int number, const std::string &text) {
    int rc = 0;
    Tag *tag = FoundOrAdded(tags, number, TagTypeAscii, rc);
    if (!tag) return rc;
    const int count = static_cast<int>(text.size() + 1);
    rc = TagSetCount(tag, count);
    return rc != 0 ? rc : TagSetValues(tag, 0, TagTypeAscii, count, text.c_str());
}

}  // namespace

#define KAV_SET_FIELD(type, field, tag) \
    if (rc == 0) rc = SetField(tags, tag, p.field);
#define KAV_READ_FIELD(type, field, tag) ReadField(tags, tag, p.field);
#define KAV_SAME_FIELD(type, field, tag) &&field == o.field

int SetPageTags(TagList *tags, const PageData &p) {
    int rc = 0;
    KAV_PAGE_TAGS(KAV_SET_FIELD)
    if (rc != 0) return rc;
    Tag *map = TagListFind(tags, TagColorMap);
    const int count = static_cast<int>(p.colorMap.size());
    rc = TagSetCount(map, count);
    if (rc == 0 && count > 0) rc = TagSetValues(map, 0, TagTypeShort, count, p.colorMap.data());
    if (rc == 0) rc = SetValuesTag(tags, TagBlocks, TagTypeAscii, p.blocks);
    return rc;
}

int ReadPageTags(TagList *tags, PageData &p) {
    KAV_PAGE_TAGS(KAV_READ_FIELD)
    const int rc = ReadValuesTag(tags, TagBlocks, TagTypeAscii, p.blocks);
    return rc != 0 ? rc : ReadColorMap(tags, p.colorMap);
}

bool PageData::operator==(const PageData &o) const {
    return true KAV_PAGE_TAGS(KAV_SAME_FIELD) && colorMap == o.colorMap && data == o.data && blocks == o.blocks;
}

int SetDocumentTags(TagList *tags, const DocumentData &p) {
    int rc = 0;
    KAV_DOCUMENT_TAGS(KAV_SET_FIELD)
    if (rc == 0 && p.comment) rc = SetTextTag(tags, TagComment, *p.comment);
    if (rc == 0) rc = SetValuesTag(tags, TagGlobalColorMap, TagTypeShort, p.globalColorMap);
    if (rc == 0) rc = SetValuesTag(tags, TagTrailingBlocks, TagTypeAscii, p.trailingBlocks);
    return rc;
}

int ReadDocumentTags(TagList *tags, DocumentData &p) {
    KAV_DOCUMENT_TAGS(KAV_READ_FIELD)
    int rc = ReadValuesTag(tags, TagGlobalColorMap, TagTypeShort, p.globalColorMap);
    if (rc == 0) rc = ReadValuesTag(tags, TagTrailingBlocks, TagTypeAscii, p.trailingBlocks);
    return rc != 0 ? rc : ReadTextTag(tags, TagComment, p.comment);
}

bool DocumentData::operator==(const DocumentData &o) const {
    return true KAV_DOCUMENT_TAGS(KAV_SAME_FIELD) && comment == o.comment && globalColorMap == o.globalColorMap &&
           trailingBlocks == o.trailingBlocks;
}

#undef KAV_SET_FIELD
#undef KAV_READ_FIELD
#undef KAV_SAME_FIELD

int ReadColorMap(TagList *tags, std::vector<uint16_t> &map) {
    Tag *tag = TagListFind(tags, TagColorMap);
    int32_t count = 0;
    const int rc = TagGetCount(tag, &count);
    if (rc != 0 || count <= 0) return rc;
    map.resize(static_cast<size_t>(count));
    return TagGetValues(tag, 0, TagTypeShort, count, map.data());
}

std::vector<uint32_t> ColorMapColours(const std::vector<uint16_t> &map) {
    const size_t entries = map.size() / 3;
    std::vector<uint32_t> colours(entries);
    for (size_t k = 0; k < entries; ++k) {
        for (size_t c = 0; c < 3; ++c) {
            colours[k] |= uint32_t{static_cast<uint8_t>(map[c * entries + k] >> 8)} << (16 - 8 * c);
        }
    }
    return colours;
}

std::vector<uint16_t> ColorMapOf(const std::vector<uint32_t> &colours, size_t entries) {
    std::vector<uint16_t> map(3 * entries, 0);
    for (size_t k = 0; k < colours.size() && k < entries; ++k) {
        for (size_t c = 0; c < 3; ++c) {
            map[c * entries + k] = static_cast<uint16_t>(((colours[k] >> (16 - 8 * c)) & 0xFF) * 257);
        }
    }
    return map;
}

std::vector<uint16_t> ColorMapOfTable(const std::vector<uint8_t> &rgb) {
    const size_t entries = rgb.size() / 3;
    std::vector<uint16_t> map(3 * entries);
    for (size_t k = 0; k < entries; ++k) {
        for (size_t c = 0; c < 3; ++c) map[c * entries + k] = static_cast<uint16_t>(rgb[3 * k + c] * 257);
    }
    return map;
}

std::optional<int32_t> FindTagValue(TagList *tags, int number) {
    int32_t value = 0;
    if (TagGetValue(TagListFind(tags, number), &value) != 0) return std::nullopt;
    return value;
}

int SetOrAddTagValue(TagList *tags, int number, int32_t value) {
    int rc = 0;
    Tag *tag = FoundOrAdded(tags, number, TagTypeLong, rc);
    return tag ? TagSetValue(tag, value) : rc;
}
