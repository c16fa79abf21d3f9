// Documents over the recording table opened the way the host opens them
// (KavGifNew, KavGifSetIOFns, TagFileName, KavGifDocOpen), and small helpers
// for the pages of such a document.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "page/page.h"
#include "support/docfixture.h"

class PagedDocument {
public:
    // Opens `gif`, held by the recording table under `name`, as an existing file.
    explicit PagedDocument(const std::vector<uint8_t> &gif, const std::string &name = "a.gif");
    // Creates the new file `name`.
    explicit PagedDocument(const std::string &name = "new.gif");

    GifDocument *Doc() const { return rec.doc; }
    std::vector<uint8_t> &File() { return rec.io.files[name]; }
    RecordingIo &Io() { return rec.io; }
    // KavGifPageOpen; fails the test on a non-zero result.
    GifPage *Open(int32_t pageNumber, int32_t mode);
    // KavGifDocClose, then KavGifDocOpen again on the same file: the page
    // count of a fresh scan, or the open's negative code.
    int Rescan();

    RecordedDocument rec;
    std::string name;
    int openResult = 0;
};

TagList *PageTags(GifPage *page);
// Reads the page to its end in chunks of `chunk` bytes.
std::vector<uint8_t> ReadPage(GifPage *page, int32_t chunk = 4096);
// Sizes TagColorMap of the page and stores the values as SHORTs.
void SetColorMap(GifPage *page, const std::vector<uint16_t> &values);
void SetPageTag(GifPage *page, int number, int32_t value);
// Clears TagFlagChanged on every tag of the page.
void ClearChanged(GifPage *page);
