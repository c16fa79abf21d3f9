// Walks an existing GIF file once: keeps its header and global colour table
// in the document's HeaderBuffer and indexes where every image begins and
// where its data ends. Image data is stepped over by seeking, never read.
#pragma once

#include <cstdint>

#include "doc/document.h"

// 0 or a negative code. The file must be open; the scan starts at offset 0.
// Only the first MaxPages images are indexed; the rest of the stream is
// still walked and checked.
int32_t GifScanStream(GifDocument *doc);
// A scan also counts the stream's whole images (indexed or not) and notes
// where the last one ends; a scan that fails on the file's contents, not on
// a failed call, notes in streamBreak the block where the stream broke.
// This indexes the whole images before the break, for a host that asked.
void GifIndexWholeImages(GifDocument *doc);

// After the extension introducer 0x21: reads the label and skips the
// extension, leaving the file on the next block introducer.
int32_t GifSkipExtension(GifDocument *doc);

// Skips data sub-blocks up to and including the block terminator.
int32_t GifSkipSubBlocks(GifDocument *doc);
