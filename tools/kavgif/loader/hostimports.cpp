#include "loader/hostimports.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>

#include "abi/errors.h"
#include "abi/hostloc.h"
#include "abi/hosttags.h"
#include "memio/vedorod_ext.h"
#include "os/nametext.h"
#include "platform/platform.h"
#include "tags/vudorede_ext.h"

namespace {

// A library's functions the tool calls, by name, with their addresses once
// bound (null until then).
struct Import {
    const char *name;
    void *address;
};

enum TagsImport {
    ImpTagListNew, ImpTagListFree, ImpTagNew, ImpTagListAdd, ImpTagListFind, ImpTagListCount, ImpTagListAt,
    ImpTagSetValue, ImpTagGetValue, ImpTagSetCount, ImpTagSetValues, ImpTagGetCount, ImpTagGetValues,
    ImpTagGetFlags, ImpTagSetFlags, ImpTagDescribe, TagsImportCount
};
Import tags[TagsImportCount] = {
    {"TagListNew", nullptr},     {"TagListFree", nullptr},  {"TagNew", nullptr},        {"TagListAdd", nullptr},
    {"TagListFind", nullptr},    {"TagListCount", nullptr}, {"TagListAt", nullptr},     {"TagSetValue", nullptr},
    {"TagGetValue", nullptr},    {"TagSetCount", nullptr},  {"TagSetValues", nullptr},  {"TagGetCount", nullptr},
    {"TagGetValues", nullptr},   {"TagGetFlags", nullptr},  {"TagSetFlags", nullptr},   {"KavtTagDescribe", nullptr},
};

enum LocImport { ImpLocStringLength, ImpLocStringCopy, ImpLocMessageLookup, ImpLocMessageCopy, LocImportCount };
Import loc[LocImportCount] = {
    {"LocStringLength", nullptr}, {"LocStringCopy", nullptr}, {"LocMessageLookup", nullptr}, {"LocMessageCopy", nullptr}};

enum MemoryImport { ImpGetIoFuncs, ImpPut, ImpGet, ImpClear, ImpOpenCount, MemoryImportCount };
Import memory[MemoryImportCount] = {{"RIOGetIOFuncsW", nullptr}, {"VedorodPut", nullptr}, {"VedorodGet", nullptr},
                                    {"VedorodClear", nullptr},   {"VedorodOpenCount", nullptr}};
std::string memoryFolder;
// The names the driver opens through the memory library.
constexpr const char *MemoryPrefix = "mem:";

// Loads the library and binds every import: all of them, or none (the
// library is let go again, and `failure`, where given, says why).
bool Bind(const std::string &path, Import *imports, size_t count, std::string *failure = nullptr) {
    if (imports[0].address) return true;
    void *library = LoadLibraryNamed(path);
    if (!library) {
        const std::string file = platform::LibraryFileName(path);
        if (failure) *failure = file + ": " + platform::LibraryLoadFailure(file);
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        imports[i].address = platform::FindSymbol(library, imports[i].name);
        if (imports[i].address) continue;
        for (size_t k = 0; k < i; ++k) imports[k].address = nullptr;
        platform::FreeLibraryHandle(library);
        if (failure) *failure = platform::LibraryFileName(path) + " has no " + imports[i].name;
        return false;
    }
    // Bound for the rest of the process: the handle is never given back.
    return true;
}

// The memory library's imports, bound on first use.
const Import *MemoryImports() {
    static const bool bound = Bind(memoryFolder + "vedorod.dll", memory, MemoryImportCount);
    return bound ? memory : nullptr;
}

// Calls the bound function at `address` with the forwarder's own
// arguments, typed as its declaration; `unbound` when there is none.
template <typename R, typename... A>
R Forward(void *address, R unbound, A... args) {
    using Function = R(KAV_CALL *)(A...);
    return address ? reinterpret_cast<Function>(address)(args...) : unbound;
}

template <typename R, typename... A>
R ForwardMemory(MemoryImport which, R unbound, A... args) {
    const Import *imports = MemoryImports();
    return imports ? Forward<R>(imports[which].address, unbound, args...) : unbound;
}

constexpr int Unbound = -1;

}  // namespace

bool LoadHostLibraries(const std::string &folder, std::string &failure) {
    for (const auto &[name, imports, count] : {std::make_tuple("vudorede.dll", tags, size_t{TagsImportCount}),
                                               std::make_tuple("vuzevir.dll", loc, size_t{LocImportCount})}) {
        if (!Bind(folder + name, imports, count, &failure)) return false;
    }
    return true;
}

void SetMemoryLibraryFolder(const std::string &folder) { memoryFolder = folder; }

void LoadMemoryLibraryFor(const char *name) {
    if (std::strncmp(name, MemoryPrefix, std::strlen(MemoryPrefix)) == 0) MemoryImports();
}

extern "C" {
int KAV_CALL TagListNew(TagList **list) { return Forward(tags[ImpTagListNew].address, Unbound, list); }
int KAV_CALL TagListFree(TagList *list) { return Forward(tags[ImpTagListFree].address, Unbound, list); }
Tag *KAV_CALL TagNew(int tagNumber, int fieldType, int count) {
    return Forward<Tag *>(tags[ImpTagNew].address, nullptr, tagNumber, fieldType, count);
}
int KAV_CALL TagListAdd(TagList *list, Tag *tag) { return Forward(tags[ImpTagListAdd].address, Unbound, list, tag); }
Tag *KAV_CALL TagListFind(TagList *list, int tagNumber) {
    return Forward<Tag *>(tags[ImpTagListFind].address, nullptr, list, tagNumber);
}
int KAV_CALL TagListCount(TagList *list) { return Forward(tags[ImpTagListCount].address, Unbound, list); }
Tag *KAV_CALL TagListAt(TagList *list, int index) {
    return Forward<Tag *>(tags[ImpTagListAt].address, nullptr, list, index);
}
int KAV_CALL TagSetValue(Tag *tag, int32_t value) { return Forward(tags[ImpTagSetValue].address, Unbound, tag, value); }
int KAV_CALL TagGetValue(Tag *tag, int32_t *value) { return Forward(tags[ImpTagGetValue].address, Unbound, tag, value); }
int KAV_CALL TagSetCount(Tag *tag, int count) { return Forward(tags[ImpTagSetCount].address, Unbound, tag, count); }
int KAV_CALL TagSetValues(Tag *tag, int first, int fieldType, int count, const void *values) {
    return Forward(tags[ImpTagSetValues].address, Unbound, tag, first, fieldType, count, values);
}
int KAV_CALL TagGetCount(Tag *tag, int32_t *count) { return Forward(tags[ImpTagGetCount].address, Unbound, tag, count); }
int KAV_CALL TagGetValues(Tag *tag, int first, int fieldType, int count, void *buffer) {
    return Forward(tags[ImpTagGetValues].address, Unbound, tag, first, fieldType, count, buffer);
}
int KAV_CALL TagGetFlags(Tag *tag, uint32_t *flags) { return Forward(tags[ImpTagGetFlags].address, Unbound, tag, flags); }
int KAV_CALL TagSetFlags(Tag *tag, uint32_t flags) { return Forward(tags[ImpTagSetFlags].address, Unbound, tag, flags); }
int KAV_CALL KavtTagDescribe(Tag *tag, int32_t *number, int32_t *fieldType) {
    return Forward(tags[ImpTagDescribe].address, Unbound, tag, number, fieldType);
}

int KAV_CALL LocStringLength(const char *text) { return Forward(loc[ImpLocStringLength].address, Unbound, text); }
const char *KAV_CALL LocStringCopy(char *buffer, const char *text, int size) {
    return Forward<const char *>(loc[ImpLocStringCopy].address, nullptr, buffer, text, size);
}
const void *KAV_CALL LocMessageLookup(const char *message, int32_t *size) {
    return Forward<const void *>(loc[ImpLocMessageLookup].address, nullptr, message, size);
}
const char *KAV_CALL LocMessageCopy(char *buffer, const void *ref, int size) {
    return Forward<const char *>(loc[ImpLocMessageCopy].address, nullptr, buffer, ref, size);
}

const IoFunctionTable *KAV_CALL RIOGetIOFuncsW() {
    return ForwardMemory<const IoFunctionTable *>(ImpGetIoFuncs, nullptr);
}
int32_t KAV_CALL VedorodPut(const char16_t *name, const void *bytes, uint32_t count) {
    return ForwardMemory<int32_t>(ImpPut, KavErrNotAvailable, name, bytes, count);
}
int32_t KAV_CALL VedorodGet(const char16_t *name, void *buffer, uint32_t capacity) {
    return ForwardMemory<int32_t>(ImpGet, KavErrNotAvailable, name, buffer, capacity);
}
void KAV_CALL VedorodClear() {
    if (const Import *imports = MemoryImports()) reinterpret_cast<void(KAV_CALL *)()>(imports[ImpClear].address)();
}
int32_t KAV_CALL VedorodOpenCount() { return ForwardMemory<int32_t>(ImpOpenCount, KavErrNotAvailable); }
}
