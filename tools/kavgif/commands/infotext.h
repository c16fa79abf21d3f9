// info at a glance: one line a file, one short line a frame, in words;
// and the totals info --json adds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/gifpages.h"

struct TagList;

// What one frame shows a person.
struct FrameGlance {
    PageData tags;            // its tags, no data
    bool interlaced = false;
    bool localTable = false;     // a colour map other than the global table
};

// What the header line says of a file.
struct FileGlance {
    bool haveHeader = false;
    std::string version;                 // "GIF89a"
    int width = 0, height = 0;           // the logical screen
    std::vector<uint32_t> globalTable;   // 0xRRGGBB; empty without one
    std::optional<uint64_t> fileSize;    // bytes; none where the source does not tell
    std::vector<FrameGlance> frames;
};

// The frame of a page's tags, `global` the file's global table: 0, or the
// host's code.
int ReadFrameGlance(TagList *tags, const std::vector<uint32_t> &global, FrameGlance &frame);
// The global colour table from the bytes at the file's start (header and
// table after it); empty when the screen has none or it was not all read.
std::vector<uint32_t> GlobalTableOf(const uint8_t *head, size_t length);
// The size of the file a user named: a local file's, standard input's
// bytes; none for a URL, a "mem:" name or a pipe.
std::optional<uint64_t> SourceSize(const char *file);
// The sum of the frames' delays, in hundredths of a second.
int64_t TotalDelay(const FileGlance &file);

// "anim.gif: GIF89a, screen 16 x 16, 3 frames, 0.30 s in all, loops
// forever, 612 bytes", then "  comment: ..." where there is one and a line
// per frame; every line ends with a newline.
std::string GlanceText(const std::string &shownName, const FileGlance &file,
                       const std::optional<int32_t> &loopCount, const std::optional<std::string> &comment);
