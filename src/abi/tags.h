// The numbers a host and the driver agree on in tag lists: field types, tag
// flags, document and page tags and the values they carry.
#pragma once

#include <stdint.h>

#include "abi/kavcall.h"

// TIFF field types the driver uses; 7 is the tag's UTF-16 text.
KAV_ENUM(TagFieldType, int) {
    TagTypeAscii = 2,
    TagTypeShort = 3,
    TagTypeLong = 4,
    TagTypeRational = 5,
    TagTypeUnicode = 7,
};

// Tag flags the driver reads or writes; the host owns the other bits.
KAV_CONSTANT(uint32_t, TagFlagChanged, 4);
KAV_CONSTANT(uint32_t, TagFlagInFile, 8);
KAV_CONSTANT(uint32_t, TagFlagUnicode, 0x10);

// Tags of a document.
KAV_ENUM(DocumentTag, int) {
    TagFileName = 4104,
    TagFileFormat = 2311,
    TagIoCode = 2323,
    TagBaseLocation = 2324,
    TagOpenFlags = 2314,
    TagNotOpenable = 2329,
    // The driver's own, for hosts that ask for them. Set to a nonzero value
    // before the open, TagKeepWholeImages opens a stream that breaks (cut
    // short, no trailer, a block that does not parse) after at least one
    // whole image with the images before the break; such a document takes
    // no write pages. Where the stream broke, or holds more images than the
    // page index, the open reports it in the three tags after it, which the
    // driver adds to the list: the whole images of the stream (also those
    // past the index), the offset right after the last of them, and the
    // offset of the first block that is not whole (-1 when the stream ends
    // with its trailer). The driver reads the tag only in those two cases,
    // so a host that never sets it sees every call it always saw.
    TagKeepWholeImages = 2340,
    TagImagesInStream = 2341,
    TagWholeImagesEnd = 2342,
    TagStreamBreak = 2343,
    // Set to a nonzero value before the open (reading or writing),
    // TagReportGifDetails makes the driver carry the GIF's own details in
    // the tags below; unset or 0, every call, tag and byte stays as without
    // it. The driver reads it only at the open. On reading it adds the six
    // document tags after it (loop count and comment only when the file has
    // them; a value left in the list from before loses it); on writing a
    // file it creates, it takes them from the document's list when page 1
    // is first written. A file appended to keeps its own. A block whose
    // fixed shape is broken (size byte or terminator) is no detail; a value
    // its field cannot hold is refused with -4453 before anything is written.
    TagReportGifDetails = 2344,
    // The loop count of a NETSCAPE2.0 or ANIMEXTS1.0 application block
    // (0 loops forever).
    TagLoopCount = 2345,
    // The screen descriptor's background colour index.
    TagBackgroundIndex = 2346,
    // The screen descriptor's raw aspect byte (0: not given).
    TagPixelAspect = 2347,
    // The text of the file's comment extensions in file order, each one's
    // sub-blocks joined, several comments joined by one newline; longer
    // text is cut at GifCommentLimit bytes. Its count includes the NUL after
    // the text (bytes of the file's own are handed on as they stand).
    TagComment = 2348,
    // The screen descriptor's width and height. On writing a file the
    // driver creates, the screen is at least these and still reaches every
    // page's far edges, so a screen wider than all its frames survives a
    // copy; a value outside 0-65535 is refused with -4453 before any write.
    TagScreenWidth = 2353,
    TagScreenHeight = 2354,
    // Present in the list before the open (any value), TagNetworkFailure
    // receives the cause (netfailure.h) when the open fails in its network
    // attempt, or in a read of the source that a limit ended; the open's
    // result is the driver's code as before. The driver looks for it only
    // then, so a host without it sees every call it always saw.
    TagNetworkFailure = 2360,
    // Set to a nonzero value before the open, TagWholeStream makes the page
    // index take every image of the stream, not only the first KavMaxPages:
    // the page count and the page numbers go as far as the images do, on
    // reading and on writing. The driver looks it up only when a page past
    // KavMaxPages is met (scanned or opened), so a host that never goes
    // there sees every call it always saw.
    TagWholeStream = 2361,
    // With TagReportGifDetails set, a nonzero TagKeepTables hands the colour
    // tables and header over as the file has them: a page's colour map
    // (320) holds its table's own entries, not a table padded or cut to the
    // LZW code size, and the page and document tags below tell the table's
    // size, sort flag and place; a write takes them back, so a copy keeps
    // its tables, colour resolution, sort flags and version as they were.
    TagKeepTables = 2362,
    // With TagReportGifDetails set, a nonzero TagCarryBlocks hands every
    // extension block over as raw bytes (introducer, label and sub-blocks
    // as they stand): those before an image in its page's TagBlocks, those
    // between the last image and the trailer in TagTrailingBlocks. The
    // graphic control block the details report is among the bytes as well
    // (TagBlocksControlAt says where); its tags decide what is written of
    // it. A write puts the blocks back in their places;
    // page 1's blocks then stand in for the loop and comment blocks the
    // details would write. Bytes after the trailer are not carried.
    TagCarryBlocks = 2363,
    // With TagKeepTables: the screen's colour resolution (1 to 8) as the
    // file has it, the sort flag of the global colour table (0 or 1), and
    // the global colour table in the colour map's layout (all reds, all
    // greens, all blues, 16-bit); no values when the file has no global
    // table. On writing a file the driver creates, a global colour map tag
    // with no values writes no global table, and one that is absent leaves
    // page 1's table global as before.
    TagColorResolution = 2364,
    TagGlobalTableSorted = 2365,
    TagGlobalColorMap = 2366,
    // With TagCarryBlocks: the raw extension blocks between the last image
    // and the trailer (no values when there are none). Written back before
    // the trailer when the document is closed after pages were written.
    TagTrailingBlocks = 2367,
};

// The most bytes of comment text tag 2348 carries (without its NUL).
KAV_CONSTANT(int32_t, GifCommentLimit, 65535);

// The file format value (tag 2311) of GIF, also handed to the file operations.
KAV_CONSTANT(int32_t, GifFileFormat, 0x80000);

// Where an address fits the host's 32-bit tag value, tag 2324 (base
// location) holds the address of the text. Elsewhere it carries the base-location text itself: more than one value is the text
// (UTF-16 when the tag is marked Unicode, narrow otherwise, up to its first
// NUL); a single value 0 is no base location; any other single value is
// refused with -4501. The file operations receive the address of the
// driver's own NUL-terminated copy, in the text form the table takes.
KAV_CONSTANT(bool, BaseLocationIsAddress, sizeof(void *) <= sizeof(int32_t));

// Open flags (tag 2314); all other bits are the mode handed to the open.
KAV_CONSTANT(int32_t, OpenFlagCreate, 0x10000);
KAV_CONSTANT(int32_t, OpenFlagNew, 0x20000);

// Tags of a page.
KAV_ENUM(PageTag, int) {
    TagImageWidth = 256,
    TagImageLength = 257,
    TagBitsPerSample = 258,
    TagCompression = 259,
    TagPhotometric = 262,
    TagSamplesPerPixel = 277,
    TagXResolution = 282,
    TagYResolution = 283,
    TagXPosition = 286,
    TagYPosition = 287,
    TagColorMap = 320,
    TagGifVersion = 2315,
    // With TagReportGifDetails set, from the graphic control block that
    // precedes the image. The transparent colour index is present only
    // when the block's transparency flag is set; delay (hundredths of a
    // second), disposal (0-7) and user input (0/1) are present whenever the
    // image has such a block. On writing, a page with any of the four set
    // gets a graphic control block (missing values 0, the transparency flag
    // set exactly when the index is given). Tags 286/287 carry the image's
    // own left and top when reading with the details.
    TagTransparentIndex = 2349,
    TagDelay = 2350,
    TagDisposal = 2351,
    TagUserInput = 2352,
    // With TagKeepTables: the entries of the colour table the image uses
    // (its own, else the global one; 0 when there is none), the LZW minimum
    // code size its data starts with, the table's sort flag (0 or 1), and
    // 1 when the table is the image's own (a local table), 0 when it is the
    // global one. On writing, a local table is written exactly when
    // TagLocalColorTable is 1 (absent: page 1 none, later pages one), of the
    // colour map's own entries rounded up to a power of two, and the code
    // size byte is TagLzwCodeSize (1 to 8) when given. Page 1's version tag
    // (2315) says GIF89a for the file; where page 1 also carries blocks
    // (TagCarryBlocks) it says the version exactly, GIF87a too.
    TagColorTableEntries = 2368,
    TagLzwCodeSize = 2369,
    TagColorTableSorted = 2370,
    TagLocalColorTable = 2371,
    // With TagCarryBlocks: the raw extension blocks between the page before
    // (or the header) and the image's separator, and, when the image has a
    // graphic control block the details report, the byte offset in them of
    // that block. On writing, the blocks go before the image; the block at
    // that offset stays as it is where the page's graphic control tags say
    // what it says (so bytes no tag carries, such as a transparent index
    // without its flag, survive a copy), is replaced by the tags' block
    // where they say otherwise, and is left out where the page has none of
    // the tags. Without the offset, the tags' block goes right before the
    // separator.
    TagBlocks = 2372,
    TagBlocksControlAt = 2373,
};

// Host tags the sub-format defaults set to 1 (the list's pairs 2 to 4, in
// this order); what they mean is the host's own.
KAV_ENUM(HostDefaultTag, int) {
    TagHostDefaultFirst = 1687,
    TagHostDefaultSecond = 1688,
    TagHostDefaultThird = 1685,
};

// Values of tag 259: the host's LZW codec, plain or interlaced rows. With
// TagReportGifDetails set, a write page of CompressionLzwInterlaced gets the
// interlace bit in its descriptor (its LZW bytes go out as the host gave
// them); without the details every page is written with the bit clear.
KAV_CONSTANT(int32_t, CompressionLzw, 50005);
KAV_CONSTANT(int32_t, CompressionLzwInterlaced, 50012);

// Values of tag 2315.
KAV_CONSTANT(int32_t, GifVersion87a, 0x870A);
KAV_CONSTANT(int32_t, GifVersion89a, 0x890A);

// Values of tag 262.
KAV_ENUM(Photometric, int32_t) {
    PhotometricWhiteIsZero = 0,
    PhotometricBlackIsZero = 1,
    PhotometricPalette = 3,
};
