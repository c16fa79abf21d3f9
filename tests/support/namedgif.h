// Whole GIF documents written and read through the entry points with the
// built-in file operations, under any name they serve (a local path, a
// "mem:" name). No test assertions inside, so that threads may use them.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// What a page carries: its tags 258, 256, 257, 262 and, for a palette page
// (262 is 3), 320, and its LZW bytes.
struct GifPageSpec {
    int32_t bits = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t photometric = 0;
    std::vector<uint16_t> colorMap;
    std::vector<uint8_t> data;
    bool operator==(const GifPageSpec &o) const {
        return bits == o.bits && width == o.width && height == o.height && photometric == o.photometric &&
               colorMap == o.colorMap && data == o.data;
    }
};

// Makes `name` a new GIF file, whatever was there, holding the pages:
// 0, or the first negative code.
int WriteGifDocument(const std::u16string &name, const std::vector<GifPageSpec> &pages);
// Opens the existing GIF file `name` and reads every page: 0, or the first
// negative code. With `compressions`, each page's compression tag too.
int ReadGifDocument(const std::u16string &name, std::vector<GifPageSpec> &pages,
                    std::vector<int32_t> *compressions = nullptr);
struct GifDocument;
struct GifPage;
// Every page of an opened document, each read whole (tags and data): 0, or
// the first negative code (a page's close included).
int ReadOpenedGifDocument(GifDocument *doc, std::vector<GifPageSpec> &pages,
                          std::vector<int32_t> *compressions = nullptr);
// Sets the page's tags 258, 256, 257, 262 and 320 from `p`: 0 or the host's code.
int SetGifPageTags(GifPage *page, const GifPageSpec &p);
// A palette of `entries` colours whose 16-bit values survive the file's
// 8-bit table unchanged (low byte repeats the high byte).
std::vector<uint16_t> ExactPalette(int entries, int seed = 37);
// How test failures show a page.
inline void PrintTo(const GifPageSpec &p, std::ostream *os) {
    *os << "bits " << p.bits << " width " << p.width << " height " << p.height << " photometric " << p.photometric
        << " colours " << p.colorMap.size() / 3 << " data " << p.data.size();
}
