// kavgif join -o OUT IN...: the frames of every IN in turn, each with its
// colours and LZW bytes, as the new file OUT.
#include <cstdio>
#include <vector>

#include "commands/commands.h"
#include "commands/editframes.h"
#include "commands/editplan.h"

int CommandJoin(const LoadedDriver &driver, const Arguments &args) {
    const char *out = OutputOption("join", args);
    if (!out) return 2;
    std::vector<EditFrame> frames;
    DocumentData details;
    int broken = 0;
    for (size_t k = 0; k < args.operands.size(); ++k) {
        const char *in = args.operands[k];
        // Each source is read whole and closed before the next, and all
        // before OUT is made, so OUT may be one of them.
        GifSource source(driver);
        if (source.Open(in) != 0) return 1;
        const DocumentData &d = source.Details();
        if (k == 0) {
            details = d;
        } else {
            // The screen grows to the largest source's, each side.
            if (d.screenWidth > details.screenWidth) details.screenWidth = d.screenWidth;
            if (d.screenHeight > details.screenHeight) details.screenHeight = d.screenHeight;
        }
        const uint32_t count = source.FrameCount();
        const size_t first = frames.size();
        frames.resize(first + count);
        for (uint32_t n = 1; n <= count; ++n) {
            EditFrame &frame = frames[first + n - 1];
            if (source.Read(n, frame) != 0) return 1;
            // A frame that shows its file's global table, where OUT's global
            // table is another, takes that table as its own local one (its
            // colour map already holds it).
            if (frame.page.localTable == 0 && d.globalColorMap != details.globalColorMap) frame.page.localTable = 1;
        }
        broken |= NoteStream(source.Stream(), static_cast<int>(count), in);
    }
    if (WriteFrames(driver, out, frames, details) != 0) return 1;
    return broken;
}
