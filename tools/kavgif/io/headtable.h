// The first bytes of a document's file, kept as the driver reads them: the
// version and logical screen are in no tag, and reading them again would
// open the name a second time (a pipe or standard input has nothing left to
// give, a URL would be fetched again, a swapped file would answer for the
// one the driver read).
#pragma once

#include <cstddef>
#include <cstdint>

#include "abi/gifformat.h"

struct GifDocument;
struct LoadedDriver;

// Puts the table in front of the document's own, forwarding every call and
// keeping, of the first file the document opens, the bytes its reads bring
// from the file's start. 0 or the driver's negative code. One document at a
// time keeps its head: a later install starts it afresh.
int InstallHeadTable(const LoadedDriver &driver, GifDocument *doc);

// The bytes kept so far: `length` of them from the file's start, at most
// a header's.
struct FileHead {
    uint8_t bytes[GifHeaderSize] = {};
    size_t length = 0;
};
const FileHead &KeptFileHead();
