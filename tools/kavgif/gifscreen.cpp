/*
 * Opens the document's file anew through the document's own table, reads its first 13 bytes and
 * unpacks them into the screen's fields.
 */
#include "gifscreen.h"

#include <cstdint>

#include "abi/iotable.h"
#include "abi/tags.h"
#include "nametext.h"

namespace {

using GetIoProc = int(KAV_CALL *)(GifDocument *, IoFunctionTable *);

}  // namespace

bool ReadGifScreen(const LoadedDriver &driver, GifDocument *doc, const char *driverName, const char16_t *base,
                   GifScreen &screen) {
    IoFunctionTable io;
    driver.Entry<GetIoProc>(SlotGetIOFnsW)(doc, &io);
    const std::u16string name = WideName(driverName);
    if (name.empty()) return false;
    if (!IoTableIsWide(io)) return false;  // the driver's own tables and the tool's are wide
    const IoHandle handle = io.open(name.c_str(), GifFileFormat, 0, base, 0);
    if (handle <= 0) return false;
    uint8_t h[13] = {};
    const int32_t got = io.read(handle, h, sizeof h);
    io.close(handle);
    // A short read counts as a failure; the screen is filled only past this point, so a false
    // return leaves it as it was.
    if (got != static_cast<int32_t>(sizeof h)) return false;
    screen.version.assign(reinterpret_cast<const char *>(h), 6);
    // Low byte first: 0x40 and 0x01 make 320.
    screen.width = h[6] | (h[7] << 8);
    screen.height = h[8] | (h[9] << 8);
    // For 0xF7 the top bit is set and the low three give 7, so 2 << 7 is 256 entries.
    screen.tableEntries = (h[10] & 0x80) ? 2 << (h[10] & 7) : 0;
    screen.resolution = ((h[10] >> 4) & 7) + 1;
    screen.background = h[11];
    screen.aspect = h[12];
    return true;
}
