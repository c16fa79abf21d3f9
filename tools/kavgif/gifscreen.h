// The GIF's version and logical screen, which are in no tag: the host reads
// the 13 header bytes itself, through the document's own file operations
// (which reach URLs, "mem:" names and standard input as the document does).
#pragma once

#include <string>

#include "hostdriver.h"

struct GifScreen {
    std::string version;  // "GIF87a" or "GIF89a"
    int width = 0;
    int height = 0;
    int tableEntries = 0;  // of the global colour table; 0 without one
    int resolution = 0;    // bits per primary colour
    int background = 0;
    int aspect = 0;
};

// The header of the open document's file `driverName` (as the driver was
// given it, with its base location or null): false when it cannot be read.
bool ReadGifScreen(const LoadedDriver &driver, GifDocument *doc, const char *driverName, const char16_t *base,
                   GifScreen &screen);
