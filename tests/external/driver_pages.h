// A GIF file as the driver hands it to a host through the built-in files:
// every page's tags as the carrier reads them, and its LZW bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pagetags/pagetags.h"

struct DriverFile {
    // With the GIF details, the document's; its comment is none, not empty,
    // where the file has none.
    DocumentData document;
    std::vector<PageData> pages;
    std::string error;  // empty when every call succeeded
};

// Opens `path`, then every page, its tags and its LZW bytes read in calls
// of `chunk` bytes; with `details`, the GIF details asked for and read too.
DriverFile DriverRead(const std::string &path, int32_t chunk, bool details = false);

// Copies the GIF `from` to the new file `to` through the driver, both
// documents with the GIF details: the document's details, then every page's
// tags and LZW bytes, as the carrier reads and sets them. Empty, or what
// failed.
std::string DriverCopyWithDetails(const std::string &from, const std::string &to);
