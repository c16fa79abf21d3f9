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
};

// Host tags the sub-format defaults set to 1 (the list's pairs 2 to 4, in
// this order); what they mean is the host's own.
KAV_ENUM(HostDefaultTag, int) {
    TagHostDefaultFirst = 1687,
    TagHostDefaultSecond = 1688,
    TagHostDefaultThird = 1685,
};

// Values of tag 259: the host's LZW codec, plain or interlaced rows.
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
