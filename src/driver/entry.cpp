// The set-up exports, the entry table and the small entry points with no
// subsystem of their own.
#include <cstring>
#include <vector>

#include "driver/entrypoints.h"
#include "host/hostloc.h"

namespace {

template <typename F>
DriverEntry Slot(F *f) {
    return reinterpret_cast<DriverEntry>(f);
}

// Slots 0 to 22 are written by both set-up functions; 23 to 25 only when
// the host's table has room for them.
const DriverEntry BaseSlots[] = {
    Slot(KavGifNew),           Slot(KavGifNew2),          Slot(KavGifFree),
    Slot(KavGifError),         Slot(KavGifDocOpen),       Slot(KavGifDocClose),
    Slot(KavGifDocTags),       Slot(KavGifDocPageCount),  Slot(KavGifDocPageCheck),
    Slot(KavGifDocPageMove),   Slot(KavGifDocPageDelete), Slot(KavGifPageOpen),
    Slot(KavGifPageReset),     Slot(KavGifPageClose),     Slot(KavGifPageTags),
    Slot(KavGifPageRead),      Slot(KavGifPageWrite),     Slot(KavGifPageGetData),
    Slot(KavGifGetName),       Slot(KavGifSetIOFns),      Slot(KavGifGetIOFns),
    Slot(KavGifGetFormatCount), Slot(KavGifGetFormatName),
};
static_assert(sizeof(BaseSlots) / sizeof(BaseSlots[0]) == 23, "slots 0 to 22");

constexpr const char *DisplayName = "Compuserve Graphics Interchange Format (*.GIF)";

}  // namespace

extern "C" {

int KAV_CALL KavIFSetup(int *interfaceVersion, DriverEntryTable *table) {
    for (size_t i = 0; i < sizeof(BaseSlots) / sizeof(BaseSlots[0]); ++i) {
        table->slot[i] = BaseSlots[i];
    }
    *interfaceVersion = KavInterfaceVersion;
    return 0;
}

int KAV_CALL KavIFSetupEx(int *interfaceVersion, DriverEntryTable *table, int slotCount) {
    KavIFSetup(interfaceVersion, table);
    if (slotCount > 25) table->slot[25] = Slot(KavGifSetIOFns);  // KavGifSetIOFnsW
    if (slotCount > 23) table->slot[23] = Slot(KavGifGetIOFnsW);
    if (slotCount > 24) table->slot[24] = Slot(KavGifGetFormatNameW);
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
