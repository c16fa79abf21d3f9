// What the tool tells a user of a GIF stream that breaks after whole
// images, or holds more images than the driver indexes (HostDocument's
// Stream() gives the report).
#pragma once

#include <cstdint>
#include <string>

// What the driver tells a host that asks (TagKeepWholeImages) of a stream that breaks
// after whole images, or holds more images than the driver indexes.
struct StreamReport {
    int32_t images = 0;          // the stream's whole images; 0 when nothing was reported
    int32_t wholeImagesEnd = -1; // the offset right after the last of them
    int32_t streamBreak = -1;    // the first block that is not whole; -1: the stream is whole
    bool Broken() const { return streamBreak >= 0; }
};

// For a user: "ends early after 11 whole images at byte 400123; `kavgif
// repair` keeps them", or "holds 783 images; the driver indexes the first
// 256", both where they hold; empty when neither does.
std::string StreamNote(const StreamReport &report, int pageCount);
// Tells the user on standard error what StreamNote says of the file, if
// anything: 1 when the stream breaks (the command's exit code, though it
// did what it could with the whole images), else 0.
int NoteStream(const StreamReport &report, int pageCount, const char *file);
