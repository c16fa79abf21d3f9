// Documents over the one MemoryIo file, opened the way the host opens them,
// and the reading of a page's LZW bytes, shared by the harnesses.
#pragma once

#include <cstdint>
#include <vector>

#include "abi/entrytable.h"
#include "support/memory_io.h"

// Open flags (TagOpenFlags): read an existing file only; or create it when the
// open fails.
constexpr int32_t FuzzOpenExisting = 0;
constexpr int32_t FuzzOpenOrCreate = 0x10002;

// The GIF details a harness asks for (TagReportGifDetails) and, for a new
// file, the document's own: loop count, background, aspect (-1: not set)
// and comment (empty: not set).
struct FuzzDetails {
    int32_t loopCount = -1;
    int32_t background = -1;
    int32_t aspect = -1;
    std::vector<uint8_t> comment;
    // The whole stream, the tables as the file has them, every block
    // (document tags 2361 to 2363).
    bool whole = false;
    bool tables = false;
    bool blocks = false;
};

class FuzzDocument {
public:
    FuzzDocument(const MemoryIo &io, int32_t openFlags, const FuzzDetails *details = nullptr);
    ~FuzzDocument();  // KavGifFree, which closes first
    FuzzDocument(const FuzzDocument &) = delete;
    FuzzDocument &operator=(const FuzzDocument &) = delete;

    GifDocument *doc = nullptr;
    int opened = -1;  // KavGifDocOpen's result
};

// Reads the page to its end in chunks of `chunk` bytes (at most `limit`
// calls); the bytes handed over, and in `end` the lastError that ended it
// (-4522 at the page's end) or 0 when the limit ended it.
std::vector<uint8_t> FuzzReadPage(GifPage *page, int32_t chunk, int32_t *end = nullptr, int limit = 100000);

// Every page of the document, each read whole; false when a page does not
// open or its reading ends other than at its end.
bool FuzzReadAllPages(GifDocument *doc, std::vector<std::vector<uint8_t>> &pages);
