// Stand-in for the host tag library: tag lists that own their tags, values
// grown on demand and converted between the integer field types, and the
// TagFlagChanged bookkeeping the driver relies on.
#include <atomic>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "abi/hosttags.h"
#include "tags/vudorede_ext.h"

struct Value {
    uint32_t num = 0;
    uint32_t den = 1;  // used by RATIONAL only
    bool operator!=(const Value &o) const { return num != o.num || den != o.den; }
};

// The values of one tag. Nearly every tag holds a single value: up to two
// live in the tag itself, so that making a page's dozen tags costs no
// allocation per tag; more (a colour map, a text) go to the heap.
using ValueStore = boost::container::small_vector<Value, 2>;

struct Tag {
    int number = 0;
    int type = 0;
    uint32_t flags = 0;
    ValueStore values;
};

struct TagList {
    std::vector<Tag *> tags;
};

namespace {

constexpr int StatusBadArgument = -1;
constexpr int StatusOutOfRange = -2;
constexpr int StatusNoMemory = -3;

// Fault injection and call counting, per operation, safe from any thread.
// Both serve tests only, so they start with the first test control of the
// process (KavtClearFailures, KavtFailOperation): a host that never uses
// them pays one relaxed load per call, not an atomic increment, for them.
enum Op { OpListNew, OpListFree, OpNew, OpListAdd, OpListFind, OpListCount, OpListAt,
          OpSetValue, OpGetValue, OpSetCount, OpSetValues, OpGetCount, OpGetValues,
          OpGetFlags, OpSetFlags, OpUnicodeCount, OpCount };
constexpr const char *OpNames[OpCount] = {
    "TagListNew", "TagListFree", "TagNew", "TagListAdd", "TagListFind", "TagListCount",
    "TagListAt", "TagSetValue", "TagGetValue", "TagSetCount", "TagSetValues", "TagGetCount",
    "TagGetValues", "TagGetFlags", "TagSetFlags", "KavtTagUnicodeGetCount"};

struct OpState {
    std::atomic<int> calls{0};
    std::atomic<int> failAt{-1};  // call number that fails, -1 when none
    std::atomic<int> status{0};
};
OpState opState[OpCount];
std::atomic<bool> watching{false};

int FindOp(const char *name) {
    for (int i = 0; name && i < OpCount; ++i) {
        if (std::strcmp(OpNames[i], name) == 0) return i;
    }
    return -1;
}

// Counts the call; returns the injected status when this call must fail, else 0.
int CountCall(Op op) {
    OpState &s = opState[op];
    const int n = s.calls.fetch_add(1);
    int expected = n;
    if (s.failAt.load() == n && s.failAt.compare_exchange_strong(expected, -1)) {
        return s.status.load();
    }
    return 0;
}

// The per-value calls of a colour map come by the thousand per page: the
// check that no test watches is all they pay here.
inline int Enter(Op op) { return watching.load(std::memory_order_relaxed) ? CountCall(op) : 0; }

void MarkChanged(Tag *tag) { tag->flags |= TagFlagChanged; }

bool GrowTo(Tag *tag, size_t size) {
    try {
        tag->values.resize(size);
    } catch (...) {
        return false;
    }
    MarkChanged(tag);
    return true;
}

inline bool Grow(Tag *tag, size_t size) { return tag->values.size() >= size || GrowTo(tag, size); }

inline Value ReadElement(int type, const void *values, int i) {
    Value v;
    switch (type) {
        case TagTypeAscii: v.num = static_cast<const uint8_t *>(values)[i]; break;
        case TagTypeShort:
        case TagTypeUnicode: {
            uint16_t x;
            std::memcpy(&x, static_cast<const uint8_t *>(values) + 2 * i, 2);
            v.num = x;
            break;
        }
        case TagTypeRational:
            std::memcpy(&v.num, static_cast<const uint8_t *>(values) + 8 * i, 4);
            std::memcpy(&v.den, static_cast<const uint8_t *>(values) + 8 * i + 4, 4);
            break;
        default:
            std::memcpy(&v.num, static_cast<const uint8_t *>(values) + 4 * i, 4);
            break;
    }
    return v;
}

inline void WriteElement(int type, const Value &v, void *buffer, int i) {
    uint8_t *out = static_cast<uint8_t *>(buffer);
    switch (type) {
        case TagTypeAscii: out[i] = static_cast<uint8_t>(v.num); break;
        case TagTypeShort:
        case TagTypeUnicode: {
            const uint16_t x = static_cast<uint16_t>(v.num);
            std::memcpy(out + 2 * i, &x, 2);
            break;
        }
        case TagTypeRational:
            std::memcpy(out + 8 * i, &v.num, 4);
            std::memcpy(out + 8 * i + 4, &v.den, 4);
            break;
        default:
            std::memcpy(out + 4 * i, &v.num, 4);
            break;
    }
}

// The element loops of the full paths, one per field type, so that a
// colour map of 768 values set or got in one call converts each value
// without choosing its type again.
template <int Type>
bool StoreAll(Value *slot, const void *values, int count) {
    bool changed = false;
    for (int i = 0; i < count; ++i) {
        const Value v = ReadElement(Type, values, i);
        if (slot[i] != v) {
            slot[i] = v;
            changed = true;
        }
    }
    return changed;
}

template <int Type>
bool LoadAll(const Value *slot, void *buffer, int count) {
    for (int i = 0; i < count; ++i) WriteElement(Type, slot[i], buffer, i);
    return true;
}

// Calls `loop` with the field type as a constant; a known type only.
template <typename Loop>
bool ForType(int type, Loop loop) {
    switch (type) {
        case TagTypeAscii: return loop(std::integral_constant<int, TagTypeAscii>());
        case TagTypeShort: return loop(std::integral_constant<int, TagTypeShort>());
        case TagTypeUnicode: return loop(std::integral_constant<int, TagTypeUnicode>());
        case TagTypeRational: return loop(std::integral_constant<int, TagTypeRational>());
        default: return loop(std::integral_constant<int, TagTypeLong>());
    }
}

bool KnownType(int type) {
    return type == TagTypeAscii || type == TagTypeShort || type == TagTypeLong ||
           type == TagTypeRational || type == TagTypeUnicode;
}

// TagSetValues in full: counted, checked, grown as needed. Kept out of
// line, so that its frame is not set up for the common case.
[[gnu::noinline]] int SetValues(Tag *tag, int first, int fieldType, int count, const void *values) {
    if (int f = Enter(OpSetValues)) return f;
    if (!tag || first < 0 || count < 0 || (count > 0 && !values) || !KnownType(fieldType))
        return StatusBadArgument;
    if (!Grow(tag, static_cast<size_t>(first) + static_cast<size_t>(count))) return StatusNoMemory;
    if (ForType(fieldType, [&](auto type) { return StoreAll<type()>(tag->values.data() + first, values, count); }))
        MarkChanged(tag);
    return 0;
}

// TagGetValues in full, out of line as SetValues.
[[gnu::noinline]] int GetValues(Tag *tag, int first, int fieldType, int count, void *buffer) {
    if (int f = Enter(OpGetValues)) return f;
    if (!tag || first < 0 || count < 0 || (count > 0 && !buffer) || !KnownType(fieldType))
        return StatusBadArgument;
    if (static_cast<size_t>(first) + static_cast<size_t>(count) > tag->values.size())
        return StatusOutOfRange;
    ForType(fieldType, [&](auto type) { return LoadAll<type()>(tag->values.data() + first, buffer, count); });
    return 0;
}

// The per-value call of a colour map, which needs none of the full path:
// one SHORT value inside a tag already sized, while no test watches. The
// tests are folded so that the common case takes few branches; a negative
// index becomes one of 2^31 or more, past any tag's values.
inline Value *OneShortSlot(Tag *tag, int first, int fieldType, int count, const void *values) {
    if (!tag || !values || ((count ^ 1) | (fieldType ^ TagTypeShort)) != 0) return nullptr;
    const size_t index = static_cast<uint32_t>(first);
    if (index >= tag->values.size() || watching.load(std::memory_order_relaxed)) return nullptr;
    return tag->values.data() + index;
}

}  // namespace

extern "C" {

KAV_EXPORT int KAV_CALL TagListNew(TagList **list) {
    if (int f = Enter(OpListNew)) return f;
    if (!list) return StatusBadArgument;
    *list = new (std::nothrow) TagList;
    if (!*list) return StatusNoMemory;
    try {
        (*list)->tags.reserve(32);  // a page's tags, without growing the list on each add
    } catch (...) {
    }
    return 0;
}

KAV_EXPORT int KAV_CALL TagListFree(TagList *list) {
    if (int f = Enter(OpListFree)) return f;
    if (!list) return 0;
    for (Tag *t : list->tags) delete t;
    delete list;
    return 0;
}

KAV_EXPORT Tag *KAV_CALL TagNew(int tagNumber, int fieldType, int count) {
    if (Enter(OpNew)) return nullptr;
    if (count < 0) return nullptr;
    Tag *tag = new (std::nothrow) Tag;
    if (!tag) return nullptr;
    tag->number = tagNumber;
    tag->type = fieldType;
    try {
        tag->values.resize(static_cast<size_t>(count));
    } catch (...) {
        delete tag;
        return nullptr;
    }
    return tag;
}

KAV_EXPORT int KAV_CALL TagListAdd(TagList *list, Tag *tag) {
    if (int f = Enter(OpListAdd)) {
        delete tag;  // the list takes the tag whatever happens, so none leaks
        return f;
    }
    if (!list || !tag) {
        delete tag;
        return StatusBadArgument;
    }
    try {
        list->tags.push_back(tag);
    } catch (...) {
        delete tag;
        return StatusNoMemory;
    }
    return 0;
}

KAV_EXPORT Tag *KAV_CALL TagListFind(TagList *list, int tagNumber) {
    if (Enter(OpListFind) || !list) return nullptr;
    for (Tag *t : list->tags) {
        if (t->number == tagNumber) return t;
    }
    return nullptr;
}

KAV_EXPORT int KAV_CALL TagListCount(TagList *list) {
    Enter(OpListCount);
    return list ? static_cast<int>(list->tags.size()) : 0;
}

KAV_EXPORT Tag *KAV_CALL TagListAt(TagList *list, int index) {
    if (Enter(OpListAt) || !list || index < 0 || static_cast<size_t>(index) >= list->tags.size())
        return nullptr;
    return list->tags[static_cast<size_t>(index)];
}

KAV_EXPORT int KAV_CALL TagSetValue(Tag *tag, int32_t value) {
    if (int f = Enter(OpSetValue)) return f;
    if (!tag) return StatusBadArgument;
    if (!Grow(tag, 1)) return StatusNoMemory;
    Value v;
    v.num = static_cast<uint32_t>(value);
    if (tag->values[0] != v) {
        tag->values[0] = v;
        MarkChanged(tag);
    }
    return 0;
}

KAV_EXPORT int KAV_CALL TagGetValue(Tag *tag, int32_t *value) {
    if (int f = Enter(OpGetValue)) return f;
    if (!tag || !value || tag->values.empty()) return StatusBadArgument;
    *value = static_cast<int32_t>(tag->values[0].num);
    return 0;
}

KAV_EXPORT int KAV_CALL TagSetCount(Tag *tag, int count) {
    if (int f = Enter(OpSetCount)) return f;
    if (!tag || count < 0) return StatusBadArgument;
    if (tag->values.size() == static_cast<size_t>(count)) return 0;
    try {
        tag->values.resize(static_cast<size_t>(count));
    } catch (...) {
        return StatusNoMemory;
    }
    MarkChanged(tag);
    return 0;
}

KAV_EXPORT int KAV_CALL TagSetValues(Tag *tag, int first, int fieldType, int count,
                                     const void *values) {
    // A colour map arrives one SHORT value per call into a tag already
    // sized, thousands of calls per page: that case stores its value here,
    // in a frame small enough to need no saved registers.
    if (Value *slot = OneShortSlot(tag, first, fieldType, count, values)) {
        const Value v = ReadElement(TagTypeShort, values, 0);
        const bool changed = *slot != v;
        *slot = v;
        if (changed) MarkChanged(tag);
        return 0;
    }
    return SetValues(tag, first, fieldType, count, values);
}

KAV_EXPORT int KAV_CALL TagGetCount(Tag *tag, int32_t *count) {
    if (int f = Enter(OpGetCount)) return f;
    if (!tag || !count) return StatusBadArgument;
    *count = static_cast<int32_t>(tag->values.size());
    return 0;
}

KAV_EXPORT int KAV_CALL TagGetValues(Tag *tag, int first, int fieldType, int count,
                                     void *buffer) {
    // A colour map is written out one SHORT value per call, as it came in.
    if (const Value *slot = OneShortSlot(tag, first, fieldType, count, buffer)) {
        WriteElement(TagTypeShort, *slot, buffer, 0);
        return 0;
    }
    return GetValues(tag, first, fieldType, count, buffer);
}

KAV_EXPORT int KAV_CALL TagGetFlags(Tag *tag, uint32_t *flags) {
    if (int f = Enter(OpGetFlags)) return f;
    if (!tag || !flags) return StatusBadArgument;
    *flags = tag->flags;
    return 0;
}

KAV_EXPORT int KAV_CALL TagSetFlags(Tag *tag, uint32_t flags) {
    if (int f = Enter(OpSetFlags)) return f;
    if (!tag) return StatusBadArgument;
    tag->flags = flags;
    return 0;
}

KAV_EXPORT int KAV_CALL KavtTagUnicodeGetCount(Tag *tag, int32_t *count) {
    if (int f = Enter(OpUnicodeCount)) return f;
    if (!tag || !count) return StatusBadArgument;
    *count = static_cast<int32_t>(tag->values.size());
    return 0;
}

KAV_EXPORT int KAV_CALL KavtTagSetUnicodeText(Tag *tag, const char16_t *text, int count) {
    if (!tag || count < 0 || (count > 0 && !text)) return StatusBadArgument;
    try {
        tag->values.assign(static_cast<size_t>(count), Value{});
    } catch (...) {
        return StatusNoMemory;
    }
    for (int i = 0; i < count; ++i) tag->values[static_cast<size_t>(i)].num = text[i];
    tag->flags |= TagFlagUnicode | TagFlagChanged;
    return 0;
}

KAV_EXPORT int KAV_CALL KavtTagDescribe(Tag *tag, int32_t *number, int32_t *fieldType) {
    if (!tag) return StatusBadArgument;
    if (number) *number = tag->number;
    if (fieldType) *fieldType = tag->type;
    return 0;
}

KAV_EXPORT void KAV_CALL KavtFailOperation(const char *operation, int skip, int status) {
    const int op = FindOp(operation);
    if (op < 0) return;
    watching = true;
    opState[op].status = status;
    opState[op].failAt = opState[op].calls.load() + (skip < 0 ? 0 : skip);
}

KAV_EXPORT void KAV_CALL KavtClearFailures() {
    watching = true;
    for (OpState &s : opState) {
        s.failAt = -1;
        s.calls = 0;
    }
}

KAV_EXPORT int KAV_CALL KavtCallCount(const char *operation) {
    const int op = FindOp(operation);
    return op < 0 ? -1 : opState[op].calls.load();
}

}  // extern "C"
