// Stand-in for the host's catalog services: they read the catalogs drivers
// hand them, count and name the sub-formats, and ask the driver for the tag
// defaults of a sub-format. vudorede_ext.h gives the meaning of the host
// words.
#include <cstring>
#include <mutex>

#include "tags/vudorede_ext.h"

namespace {

std::mutex callLock;
KavtCatalogCall lastCall{};
int callCount = 0;

void Record(const KavtCatalogCall &call) {
    std::lock_guard<std::mutex> hold(callLock);
    lastCall = call;
    ++callCount;
}

// Counts never above the room the records have.
bool Valid(int32_t catalogCount, const FormatCatalog *catalogs) {
    if (!catalogs || catalogCount < 1) return false;
    for (int32_t i = 0; i < catalogCount; ++i) {
        const FormatCatalog &c = catalogs[i];
        if (c.subFormatCount > CatalogRowCount) return false;
        for (uint32_t r = 0; r < c.subFormatCount; ++r) {
            if (c.subFormats[r].compressionCount > CatalogCompressionCount) return false;
        }
    }
    return true;
}

// At most `limit` bytes of text, up to its NUL, cut to fit `out`.
void CopyText(char (&out)[KavtTextRoom], const char *text, size_t limit) {
    const size_t n = text ? strnlen(text, limit < KavtTextRoom - 1 ? limit : KavtTextRoom - 1) : 0;
    if (n) std::memcpy(out, text, n);
    out[n] = '\0';
}

// The short name and the file pattern: the first two texts of the catalog
// text, read no further than its size.
void CatalogTexts(const FormatCatalog &catalog, KavtSubFormatInfo &info) {
    if (!catalog.text) return;
    const size_t nameLength = strnlen(catalog.text, catalog.textSize);
    CopyText(info.formatName, catalog.text, nameLength);
    if (nameLength + 1 < catalog.textSize) {
        CopyText(info.pattern, catalog.text + nameLength + 1, catalog.textSize - nameLength - 1);
    }
}

// Catalog texts are ASCII; each byte is one UTF-16 unit.
template <typename Char>
void CopyName(Char *out, intptr_t room, const char *name, size_t length) {
    if (!out || room <= 0) return;
    const size_t n = length < static_cast<size_t>(room) - 1 ? length : static_cast<size_t>(room) - 1;
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<Char>(static_cast<unsigned char>(name[i]));
    out[n] = 0;
}

int FillInfo(const FormatCatalog &catalog, const SubFormatEntry &row, intptr_t compression,
             SubFormatTagDefaultsProc defaults, KavtSubFormatInfo &info) {
    info = {};
    CatalogTexts(catalog, info);
    info.fileFormat = catalog.fileFormat;
    info.hostWord = row.hostWord;
    CopyText(info.name, row.name, KavtTextRoom);
    info.code = row.code;
    info.compressionCount = row.compressionCount;
    for (uint32_t i = 0; i < row.compressionCount; ++i) {
        info.compressions[i].code = row.compressions[i].code;
        CopyText(info.compressions[i].name, row.compressions[i].name, KavtTextRoom);
    }
    if (compression < 0 || compression >= static_cast<intptr_t>(row.compressionCount)) {
        return KavtStatusOutOfRange;
    }
    if (!defaults) return KavtStatusBadArgument;
    SubFormatSelection selection{};
    selection.subFormat = row.code;
    selection.compression = row.compressions[compression].code;
    defaults(&selection, 0, &info.defaults);
    // A driver that claims more pairs than our room has written past it.
    return info.defaults.count <= TagDefaultRoom ? 0 : KavtStatusBadArgument;
}

int FormatName(const KavtCatalogCall &call) {
    Record(call);
    if (!Valid(call.catalogCount, call.catalogs)) return KavtStatusBadArgument;
    intptr_t index = call.values[0];
    if (index < 0) return KavtStatusOutOfRange;
    for (int32_t i = 0; i < call.catalogCount; ++i) {
        const FormatCatalog &catalog = call.catalogs[i];
        if (index >= static_cast<intptr_t>(catalog.subFormatCount)) {
            index -= catalog.subFormatCount;
            continue;
        }
        const SubFormatEntry &row = catalog.subFormats[index];
        const size_t length = row.name ? std::strlen(row.name) : 0;
        if (call.wide == 1) {
            CopyName(reinterpret_cast<char16_t *>(call.values[1]), call.values[2], row.name, length);
        } else {
            CopyName(reinterpret_cast<char *>(call.values[1]), call.values[2], row.name, length);
        }
        if (call.values[3]) {
            auto &info = *reinterpret_cast<KavtSubFormatInfo *>(call.values[3]);
            if (const int rc = FillInfo(catalog, row, call.values[4], call.defaults, info); rc < 0) return rc;
        }
        return static_cast<int>(length);
    }
    return KavtStatusOutOfRange;
}

}  // namespace

extern "C" {

KAV_EXPORT int KAV_CALL HostGetFormatCount(intptr_t value1, intptr_t value2, int16_t *count,
                                           int32_t catalogCount, const FormatCatalog *catalogs) {
    Record({KavtServiceFormatCount, {value1, value2, reinterpret_cast<intptr_t>(count), 0, 0},
            catalogCount, catalogs, nullptr, 0});
    if (!Valid(catalogCount, catalogs)) return KavtStatusBadArgument;
    int total = 0;
    for (int32_t i = 0; i < catalogCount; ++i) total += static_cast<int>(catalogs[i].subFormatCount);
    if (count) *count = static_cast<int16_t>(total);
    return total;
}

KAV_EXPORT int KAV_CALL HostGetFormatName(intptr_t value1, intptr_t value2, intptr_t value3,
                                          intptr_t value4, intptr_t value5, int32_t catalogCount,
                                          const FormatCatalog *catalogs,
                                          SubFormatTagDefaultsProc defaults) {
    return FormatName({KavtServiceFormatName, {value1, value2, value3, value4, value5}, catalogCount,
                       catalogs, defaults, 0});
}

#if !defined(KAVT_NO_FORMAT_NAME_W)
// A copy built without it stands for a host that predates the wide names.
KAV_EXPORT int KAV_CALL GetFormatNameProcExW(intptr_t value1, intptr_t value2, intptr_t value3,
                                             intptr_t value4, intptr_t value5, int32_t catalogCount,
                                             const FormatCatalog *catalogs,
                                             SubFormatTagDefaultsProc defaults, int32_t wide) {
    return FormatName({KavtServiceFormatNameW, {value1, value2, value3, value4, value5}, catalogCount,
                       catalogs, defaults, wide});
}
#endif

KAV_EXPORT int KAV_CALL KavtLastCatalogCall(KavtCatalogCall *call) {
    std::lock_guard<std::mutex> hold(callLock);
    if (call) *call = lastCall;
    return callCount;
}

}  // extern "C"
