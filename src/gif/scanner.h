// Walks an existing GIF file once: keeps its header and global colour table
// in the document's HeaderBuffer and indexes where every image begins and
// where its data ends. Image data is stepped over by seeking, never read.
#pragma once

#include <cstdint>

#include "doc/document.h"

// What a scan with the GIF details collects of the stream as a whole, and
// the graphic control block waiting for its image. The scan reads the
// bytes it needs where it would otherwise seek past them: a block's read
// takes the place of its skip, so the details cost no call of the file
// operations. The comment text is kept up to GifCommentLimit bytes, in a
// block taken at the first comment; its owner frees it (Release).
struct GifStreamDetails {
    int32_t loopCount = -1;  // -1: no loop block
    uint8_t *comment = nullptr;
    int32_t commentBytes = 0;
    int32_t comments = 0;
    GifImageControl pending;
    void Release();
};

// 0 or a negative code. The file must be open; the scan starts at offset 0.
// With doc->streamDetails set it also fills that record and, for every
// indexed image, doc->imageControl. A graphic control block whose size byte
// or terminator is not the standard's, or one followed by a plain text
// block (which it then governs), leaves the image without one; a block cut
// short by the end of the file ends the scan as it does without the details.
// Only the first MaxPages images are indexed; the rest of the stream is
// still walked and checked.
int32_t GifScanStream(GifDocument *doc);
// A scan also counts the stream's whole images (indexed or not) and notes
// where the last one ends; a scan that fails on the file's contents, not on
// a failed call, notes in streamBreak the block where the stream broke.
// This indexes the whole images before the break, for a host that asked.
void GifIndexWholeImages(GifDocument *doc);

// How the scan passes over an extension of a label: a fixed part (its
// block size byte and block, or a graphic control block with its
// terminator), then data sub-blocks or not.
struct GifExtensionShape {
    uint8_t fixedBytes;
    bool subBlocks;
};
GifExtensionShape GifExtensionShapeOf(uint8_t label);

// After the extension introducer 0x21: reads the label and skips the
// extension, leaving the file on the next block introducer.
int32_t GifSkipExtension(GifDocument *doc);

// Skips data sub-blocks up to and including the block terminator.
int32_t GifSkipSubBlocks(GifDocument *doc);
