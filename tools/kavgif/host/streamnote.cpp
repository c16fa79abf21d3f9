/*
 * Turns a stream report into a one-line note for the user and an exit code. A broken stream gives
 * 1; merely holding more images than the driver indexes prints a note but gives 0.
 */
#include "host/streamnote.h"

#include "os/showntext.h"

#include <cstdio>

std::string StreamNote(const StreamReport &r, int pageCount) {
    // With 300 images, 256 pages and no break: "holds 300 whole images; the driver indexes the
    // first 256".
    const bool beyond = r.images > pageCount;
    if (!r.Broken() && !beyond) return {};
    const std::string images = std::to_string(r.images) + (r.images == 1 ? " whole image" : " whole images");
    std::string note = r.Broken() ? "ends early after " + images + " (the stream breaks at byte " +
                                        std::to_string(r.streamBreak) + ")"
                                  : "holds " + images;
    if (beyond) note += "; the driver indexes the first " + std::to_string(pageCount);
    if (r.Broken()) note += "; `kavgif repair` keeps them";
    return note;
}

int NoteStream(const StreamReport &stream, int pageCount, const char *file) {
    const std::string note = StreamNote(stream, pageCount);
    if (!note.empty()) std::fprintf(stderr, "kavgif: %s: note: the file %s\n", ShownName(file).c_str(), note.c_str());
    return stream.Broken() ? 1 : 0;
}
