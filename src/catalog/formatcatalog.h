// The driver's format catalog: the description of its writable sub-formats
// that it hands to the host's catalog services.
#pragma once

#include <cstdint>

#include "abi/catalog.h"

// The format's short name: the first string of the catalog's text, and what
// a warning of the host's version names.
constexpr char GifShortName[] = "Compuserve (*.GIF)";

// The one static, read-only catalog: GIF with four writable sub-formats.
extern const FormatCatalog GifFormatCatalog;

// The tag values a page must carry to be written in the selected sub-format
// and compression. The second argument is ignored. Always returns 0.
int KAV_CALL SubFormatTagDefaults(const SubFormatSelection *selection, int32_t second,
                                  TagDefaultList *list);
