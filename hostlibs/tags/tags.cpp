// Stand-in for the host tag library: tag lists that own their tags, values
// grown on demand and converted between the integer field types, and the
// TagFlagChanged bookkeeping the driver relies on.
//
// Every page a host opens makes a list of a dozen tags, one of them a colour
// map of hundreds of values, and frees it again at close: the lists, tags
// and value stores a freed list leaves go to a pool that the next list takes
// them from, so that a page costs no allocation once one page has been read.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <thread>
#include <type_traits>
#include <vector>

#include "abi/hosttags.h"
#include "tags/vudorede_ext.h"

struct Value {
    uint32_t num = 0;
    uint32_t den = 1;  // used by RATIONAL only
    bool operator!=(const Value &o) const { return num != o.num || den != o.den; }
};

// The values of one tag. Nearly every tag holds a single value: up to two
// live in the tag itself, so that making a page's dozen tags costs no value
// store per tag; more (a colour map, a text) go to a store of a power of two
// values, taken from the pool and given back to it.
class ValueStore {
public:
    ValueStore() = default;
    ValueStore(const ValueStore &) = delete;
    ValueStore &operator=(const ValueStore &) = delete;
    ~ValueStore() { Release(); }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    Value *data() { return heap_ ? heap_ : inline_; }
    const Value *data() const { return heap_ ? heap_ : inline_; }
    Value &operator[](size_t i) { return data()[i]; }
    const Value &operator[](size_t i) const { return data()[i]; }

    // Values past the old size are 0/1; false (nothing changed) when no
    // store of that size can be had.
    bool resize(size_t n);
    bool assign(size_t n, const Value &v) {
        if (!resize(0) || !resize(n)) return false;
        std::fill(data(), data() + n, v);
        return true;
    }
    // Back to no values, the store (if any) given to the pool.
    void Release();
    // Back to no values, the store (if any) and its size handed to the caller.
    void Detach(Value *&store, size_t &values) {
        store = heap_;
        values = capacity_;
        heap_ = nullptr;
        size_ = 0;
        capacity_ = InlineValues;
    }

private:
    static constexpr size_t InlineValues = 2;
    Value inline_[InlineValues];
    Value *heap_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = InlineValues;
};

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

// What freed lists leave behind, for the next lists: a few lists with the
// room for a page's tags, the tags, and value stores by size up to that of a
// colour map of 256 entries. Anything beyond the pool's room is freed. Tags
// are made and freed from any thread (the host hands pages to its workers),
// so the pool is shared under a lock that is held for a few stores at most.
class Pool {
public:
    constexpr Pool() = default;
    Pool(const Pool &) = delete;
    Pool &operator=(const Pool &) = delete;
    // At unload: everything pooled is freed, and from then on nothing is kept.
    ~Pool() {
        Lock();
        closed_ = true;
        for (int i = 0; i < listCount_; ++i) delete lists_[i];
        for (int i = 0; i < tagCount_; ++i) ::operator delete(tags_[i]);
        for (int c = 0; c < StoreClasses; ++c) {
            for (int i = 0; i < storeCount_[c]; ++i) ::operator delete(stores_[c][i]);
        }
        listCount_ = tagCount_ = 0;
        std::fill(storeCount_, storeCount_ + StoreClasses, 0);
        Unlock();
    }

    // Room for a tag (not constructed), or null when none can be had.
    void *TakeTag() {
        Lock();
        void *room = tagCount_ > 0 ? tags_[--tagCount_] : nullptr;
        Unlock();
        return room ? room : ::operator new(sizeof(Tag), std::nothrow);
    }
    TagList *TakeList() {
        Lock();
        TagList *list = listCount_ > 0 ? lists_[--listCount_] : nullptr;
        Unlock();
        return list ? list : new (std::nothrow) TagList;
    }
    // A store of `values` values (a power of two), not filled in.
    Value *TakeStore(size_t values) {
        const int c = ClassOf(values);
        Value *store = nullptr;
        if (c >= 0) {
            Lock();
            if (storeCount_[c] > 0) store = stores_[c][--storeCount_[c]];
            Unlock();
        }
        return store ? store : static_cast<Value *>(::operator new(values * sizeof(Value), std::nothrow));
    }
    void GiveStore(Value *store, size_t values) {
        Lock();
        const bool kept = Keep(store, values);
        Unlock();
        if (!kept) ::operator delete(store);
    }
    // A tag and its store, or a whole list with its tags, in one hold of the lock.
    void GiveTag(Tag *tag) { GiveTags(&tag, 1, nullptr); }
    void GiveList(TagList *list) { GiveTags(list->tags.data(), list->tags.size(), list); }

    // Where a store of `values` values goes in the pool; -1: not pooled.
    static int ClassOf(size_t values) {
        for (int c = 0; c < StoreClasses; ++c) {
            if (values == (MinStore << c)) return c;
        }
        return -1;
    }
    static constexpr size_t MinStore = 4;

private:
    static constexpr int MaxLists = 64;
    static constexpr int MaxTags = 1024;
    static constexpr int StoreClasses = 9;  // 4 to 1024 values
    static constexpr int MaxStores = 16;    // of each size

    void Lock() {
        while (lock_.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
    }
    void Unlock() { lock_.clear(std::memory_order_release); }

    bool Keep(Value *store, size_t values) {
        const int c = ClassOf(values);
        if (closed_ || c < 0 || storeCount_[c] == MaxStores) return false;
        stores_[c][storeCount_[c]++] = store;
        return true;
    }

    void GiveTags(Tag *const *tags, size_t count, TagList *list) {
        Lock();
        for (size_t i = 0; i < count; ++i) {
            Tag *t = tags[i];
            Value *store = nullptr;
            size_t values = 0;
            t->values.Detach(store, values);
            if (store && !Keep(store, values)) ::operator delete(store);
            t->~Tag();
            if (closed_ || tagCount_ == MaxTags) {
                ::operator delete(t);
            } else {
                tags_[tagCount_++] = t;
            }
        }
        if (list && !closed_ && listCount_ < MaxLists) {
            list->tags.clear();
            lists_[listCount_++] = list;
            list = nullptr;
        }
        Unlock();
        delete list;  // one the pool has no room for
    }

    std::atomic_flag lock_ = ATOMIC_FLAG_INIT;
    bool closed_ = false;
    TagList *lists_[MaxLists] = {};
    int listCount_ = 0;
    void *tags_[MaxTags] = {};
    int tagCount_ = 0;
    Value *stores_[StoreClasses][MaxStores] = {};
    int storeCount_[StoreClasses] = {};
};

Pool pool;

}  // namespace

bool ValueStore::resize(size_t n) {
    if (n > capacity_) {
        size_t room = Pool::MinStore;
        while (room < n) room *= 2;
        Value *store = pool.TakeStore(room);
        if (!store) return false;
        std::copy(data(), data() + size_, store);
        if (heap_) pool.GiveStore(heap_, capacity_);
        heap_ = store;
        capacity_ = room;
    }
    if (n > size_) {
        // A colour map's hundreds of new values: one set, then copied in
        // doubling runs, which the library's block copy does many at a time.
        Value *fresh = data() + size_;
        const size_t count = n - size_;
        fresh[0] = Value{};
        for (size_t done = 1; done < count;) {
            const size_t run = std::min(done, count - done);
            std::memcpy(static_cast<void *>(fresh + done), fresh, run * sizeof(Value));
            done += run;
        }
    }
    size_ = n;
    return true;
}

void ValueStore::Release() {
    if (heap_) pool.GiveStore(heap_, capacity_);
    heap_ = nullptr;
    size_ = 0;
    capacity_ = InlineValues;
}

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
    if (!tag->values.resize(size)) return false;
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
    *list = pool.TakeList();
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
    pool.GiveList(list);
    return 0;
}

KAV_EXPORT Tag *KAV_CALL TagNew(int tagNumber, int fieldType, int count) {
    if (Enter(OpNew)) return nullptr;
    if (count < 0) return nullptr;
    void *room = pool.TakeTag();
    if (!room) return nullptr;
    Tag *tag = new (room) Tag;
    tag->number = tagNumber;
    tag->type = fieldType;
    if (!tag->values.resize(static_cast<size_t>(count))) {
        pool.GiveTag(tag);
        return nullptr;
    }
    return tag;
}

KAV_EXPORT int KAV_CALL TagListAdd(TagList *list, Tag *tag) {
    // The list takes the tag whatever happens, so none leaks.
    if (int f = Enter(OpListAdd)) {
        if (tag) pool.GiveTag(tag);
        return f;
    }
    if (!list || !tag) {
        if (tag) pool.GiveTag(tag);
        return StatusBadArgument;
    }
    try {
        list->tags.push_back(tag);
    } catch (...) {
        pool.GiveTag(tag);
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
    if (!tag->values.resize(static_cast<size_t>(count))) return StatusNoMemory;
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
    if (!tag->values.assign(static_cast<size_t>(count), Value{})) return StatusNoMemory;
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
