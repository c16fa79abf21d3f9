// The catalog entry points: each checks the host's version, then hands the
// host's catalog services the format catalog.
#include <new>
#include <string>

#include "abi/entrytable.h"
#include "abi/errors.h"
#include "abi/hosttags.h"
#include "catalog/formatcatalog.h"
#include "catalog/hostexport.h"
#include "catalog/hostversion.h"
#include "catalog/localize.h"

namespace {

HostExport formatNameProcExW(HostTagModuleName, GetFormatNameProcExWName);

// The host version check with the localized short name. No exception may
// leave an entry point: a failure to allocate its texts is a failed check.
int CheckHost() noexcept {
    try {
        return HostVersionCheck(LocalizeString(GifShortName).c_str());
    } catch (const std::bad_alloc &) {
        return KavErrNoMemory;
    } catch (...) {
        return KavErrNoResources;
    }
}

}  // namespace

extern "C" {

int KAV_CALL KavGifGetFormatCount(intptr_t value1, intptr_t value2, int16_t *count) {
    const int check = CheckHost();
    if (count) *count = 0;
    if (check < 0) return 0;
    return HostGetFormatCount(value1, value2, count, 1, &GifFormatCatalog);
}

int KAV_CALL KavGifGetFormatName(intptr_t value1, intptr_t value2, intptr_t value3,
                                 intptr_t value4, intptr_t value5) {
    if (const int check = CheckHost(); check < 0) return check;
    return HostGetFormatName(value1, value2, value3, value4, value5, 1, &GifFormatCatalog,
                             SubFormatTagDefaults);
}

int KAV_CALL KavGifGetFormatNameW(intptr_t value1, intptr_t value2, intptr_t value3,
                                  intptr_t value4, intptr_t value5) {
    if (const int check = CheckHost(); check < 0) return check;
    const auto proc = reinterpret_cast<GetFormatNameProcExWProc>(formatNameProcExW.Find());
    if (!proc) return KavErrNotAvailable;
    return proc(value1, value2, value3, value4, value5, 1, &GifFormatCatalog, SubFormatTagDefaults, 1);
}

}  // extern "C"
