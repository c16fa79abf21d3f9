// A page and a document as every host of the driver carries them (the
// command-line tool, the tests, the bench, the fuzzers): the two records and
// their tags in the driver's lists, both ways, by the names of abi/tags.h.
// A tag the records carry is one row of the lists below; the fields, the
// reading, the setting and the comparison all come from that row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "abi/tags.h"

struct TagList;

// The single-value tags of a page: X(type, field, tag). An int32_t field is
// set on every write, and reads as 0 where the list gives no value; an
// optional one is set (its tag added where the list has none) only when it
// holds a value, and reads as none where the list gives no value. The four
// graphic control tags come only with the GIF details; any of them set makes
// the driver write a graphic control block.
#define KAV_PAGE_TAGS(X)                                              \
    X(int32_t, bits, TagBitsPerSample)                                \
    X(int32_t, width, TagImageWidth)                                  \
    X(int32_t, height, TagImageLength)                                \
    X(int32_t, photometric, TagPhotometric)                           \
    X(int32_t, left, TagXPosition)                                    \
    X(int32_t, top, TagYPosition)                                     \
    X(std::optional<int32_t>, transparentIndex, TagTransparentIndex)  \
    X(std::optional<int32_t>, delay, TagDelay)                        \
    X(std::optional<int32_t>, disposal, TagDisposal)                  \
    X(std::optional<int32_t>, userInput, TagUserInput)                \
    KAV_PAGE_SHAPE_TAGS(X)

// The page's own shape as a read page of the file gives it, set back so by
// a copy; none for a page a host makes. With the details the driver writes
// compression 50012 interlaced; with the tables asked for (TagKeepTables)
// it takes the table's entries, place and sort flag and the code size; with
// the blocks (TagCarryBlocks) the offset of the graphic control block among
// them. The version is page 1's word on the file's.
#define KAV_PAGE_SHAPE_TAGS(X)                                         \
    X(std::optional<int32_t>, compression, TagCompression)             \
    X(std::optional<int32_t>, gifVersion, TagGifVersion)               \
    X(std::optional<int32_t>, tableEntries, TagColorTableEntries)      \
    X(std::optional<int32_t>, localTable, TagLocalColorTable)          \
    X(std::optional<int32_t>, tableSorted, TagColorTableSorted)        \
    X(std::optional<int32_t>, codeSize, TagLzwCodeSize)                \
    X(std::optional<int32_t>, blocksControlAt, TagBlocksControlAt)

// The single-value tags of a document, as above; they are the GIF details,
// which the driver reports and takes only when the host asks for them
// (TagReportGifDetails). The comment is a text tag of its own.
#define KAV_DOCUMENT_TAGS(X)                                   \
    X(std::optional<int32_t>, loopCount, TagLoopCount)         \
    X(int32_t, background, TagBackgroundIndex)                 \
    X(int32_t, aspect, TagPixelAspect)                         \
    X(std::optional<int32_t>, screenWidth, TagScreenWidth)     \
    X(std::optional<int32_t>, screenHeight, TagScreenHeight)   \
    X(std::optional<int32_t>, colorResolution, TagColorResolution) \
    X(std::optional<int32_t>, globalSorted, TagGlobalTableSorted)

#define KAV_RECORD_FIELD(type, field, tag) type field{};

// A page: its tags and its LZW bytes.
struct PageData {
    KAV_PAGE_TAGS(KAV_RECORD_FIELD)
    std::vector<uint16_t> colorMap;  // TagColorMap, TIFF order: all red, all green, all blue
    std::vector<uint8_t> data;       // LZW bytes, unframed
    // TagBlocks: the raw extension blocks before the image (TagCarryBlocks);
    // none where the list has no such tag.
    std::optional<std::vector<uint8_t>> blocks;

    bool operator==(const PageData &o) const;
    bool operator!=(const PageData &o) const { return !(*this == o); }
};

// What a GIF says of itself beside its pages, in the document's tags.
struct DocumentData {
    KAV_DOCUMENT_TAGS(KAV_RECORD_FIELD)
    // TagComment: the text without its NUL; none where the list has no value.
    std::optional<std::string> comment;
    // With TagKeepTables, TagGlobalColorMap (no values: no global table);
    // with TagCarryBlocks, TagTrailingBlocks; none where the list has no tag.
    std::optional<std::vector<uint16_t>> globalColorMap;
    std::optional<std::vector<uint8_t>> trailingBlocks;

    bool operator==(const DocumentData &o) const;
    bool operator!=(const DocumentData &o) const { return !(*this == o); }
};

#undef KAV_RECORD_FIELD

// The page's tags into `p` (its data left alone), and those of `p` into the
// tags of a page opened for writing. 0, or the host's code.
int ReadPageTags(TagList *tags, PageData &p);
int SetPageTags(TagList *tags, const PageData &p);
// The same of a document, its details set before the open.
int ReadDocumentTags(TagList *tags, DocumentData &d);
int SetDocumentTags(TagList *tags, const DocumentData &d);

// The page's colour map tag into `map`; `map` left as it is where the tag
// holds no values. 0, or the host's code.
int ReadColorMap(TagList *tags, std::vector<uint16_t> &map);
// A colour map in the tag's order: its entries' colours as 0xRRGGBB, each
// 16-bit value narrowed to its high byte; and the map of `entries` entries
// (at least the colours') that holds them, each byte widened to 16 bits,
// black past them.
std::vector<uint32_t> ColorMapColours(const std::vector<uint16_t> &map);
std::vector<uint16_t> ColorMapOf(const std::vector<uint32_t> &colours, size_t entries);
// The map of a GIF colour table (r, g, b bytes an entry), each byte widened.
std::vector<uint16_t> ColorMapOfTable(const std::vector<uint8_t> &rgb);

// The tag's single value; none when the list has no such tag or it no value.
std::optional<int32_t> FindTagValue(TagList *tags, int number);
// Sets a Long tag's value, adding the tag where the list has none. 0, or the
// host's code.
int SetOrAddTagValue(TagList *tags, int number, int32_t value);
