// The set-up exports, the entry table and the small entry points with no
// subsystem of their own.
#include <cstring>
#include <vector>

#include "abi/hostloc.h"
#include "driver/entrypoints.h"

namespace {

template <typename F>
DriverEntry Slot(F *f) {
    return reinterpret_cast<DriverEntry>(f);
}

// Every entry point in its slot; the slot order itself is DriverSlot's.
struct SlotEntries {
    DriverEntry slot[DriverEntrySlotCount] = {};
    SlotEntries() {
        slot[SlotNew] = Slot(KavGifNew);
        slot[SlotNew2] = Slot(KavGifNew2);
        slot[SlotFree] = Slot(KavGifFree);
        slot[SlotError] = Slot(KavGifError);
        slot[SlotDocOpen] = Slot(KavGifDocOpen);
        slot[SlotDocClose] = Slot(KavGifDocClose);
        slot[SlotDocTags] = Slot(KavGifDocTags);
        slot[SlotDocPageCount] = Slot(KavGifDocPageCount);
        slot[SlotDocPageCheck] = Slot(KavGifDocPageCheck);
        slot[SlotDocPageMove] = Slot(KavGifDocPageMove);
        slot[SlotDocPageDelete] = Slot(KavGifDocPageDelete);
        slot[SlotPageOpen] = Slot(KavGifPageOpen);
        slot[SlotPageReset] = Slot(KavGifPageReset);
        slot[SlotPageClose] = Slot(KavGifPageClose);
        slot[SlotPageTags] = Slot(KavGifPageTags);
        slot[SlotPageRead] = Slot(KavGifPageRead);
        slot[SlotPageWrite] = Slot(KavGifPageWrite);
        slot[SlotPageGetData] = Slot(KavGifPageGetData);
        slot[SlotGetName] = Slot(KavGifGetName);
        slot[SlotSetIOFns] = Slot(KavGifSetIOFns);
        slot[SlotGetIOFns] = Slot(KavGifGetIOFns);
        slot[SlotGetFormatCount] = Slot(KavGifGetFormatCount);
        slot[SlotGetFormatName] = Slot(KavGifGetFormatName);
        slot[SlotGetIOFnsW] = Slot(KavGifGetIOFnsW);
        slot[SlotGetFormatNameW] = Slot(KavGifGetFormatNameW);
        slot[SlotSetIOFnsW] = Slot(KavGifSetIOFns);  // one function under both names
    }
};
const SlotEntries Entries;

constexpr const char *DisplayName = "Compuserve Graphics Interchange Format (*.GIF)";

}  // namespace

extern "C" {

int KAV_CALL KavIFSetup(int *interfaceVersion, DriverEntryTable *table) {
    for (int i = 0; i < DriverBaseSlotCount; ++i) table->slot[i] = Entries.slot[i];
    *interfaceVersion = KavInterfaceVersion;
    return 0;
}

int KAV_CALL KavIFSetupEx(int *interfaceVersion, DriverEntryTable *table, int slotCount) {
    KavIFSetup(interfaceVersion, table);
    // The later slots in the order the host has always seen them written.
    for (const DriverSlot s : {SlotSetIOFnsW, SlotGetIOFnsW, SlotGetFormatNameW}) {
        if (slotCount > s) table->slot[s] = Entries.slot[s];
    }
    return 0;
}

int KAV_CALL KavGifGetName(char *name) {
    // The length is asked twice: once to size the buffer, once for the
    // number of bytes handed back.
    const int length = LocStringLength(DisplayName);
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    const int length2 = LocStringLength(DisplayName);
    const char *text = LocStringCopy(buffer.data(), DisplayName, length + 1);
    // A library whose second answer disagrees with the first must not make
    // the copy run past the text it returned.
    size_t count = text ? strnlen(text, static_cast<size_t>(length2)) : 0;
    if (text == buffer.data() && count > static_cast<size_t>(length)) count = length;
    if (count) std::memcpy(name, text, count);
    name[count] = '\0';
    return 0;
}

int KAV_CALL KavGifDocPageMove(GifDocument *, int32_t, int32_t, int32_t) { return 0; }

int KAV_CALL KavGifDocPageDelete(GifDocument *, int32_t, int32_t) { return 0; }

}  // extern "C"
