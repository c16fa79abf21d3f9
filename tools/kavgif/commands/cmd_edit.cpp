// kavgif edit IN -o OUT: the frames of IN chosen, ordered, timed, turned
// or cut as the options say, written as the new file OUT. A frame whose
// pixels no option changes keeps its LZW bytes as they were.
#include <cstdio>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/editframes.h"
#include "commands/editplan.h"
#include "os/showntext.h"

namespace {

// The delays, loop and comment of the plan, given to the frames (by their
// numbers in IN) and the document.
void ApplyTiming(const EditPlan &plan, std::vector<EditFrame> &frames, DocumentData &details) {
    // A delay given to a frame without a graphic control block makes one.
    for (EditFrame &f : frames) {
        if (const std::optional<int32_t> delay = DelayFor(plan, f.number)) f.page.delay = *delay;
    }
    if (plan.loop) details.loopCount = plan.loop;
    if (plan.noLoop) details.loopCount.reset();
    if (plan.comment) details.comment = plan.comment;
    if (plan.noComment) details.comment.reset();
}

}  // namespace

int CommandEdit(const LoadedDriver &driver, const Arguments &args) {
    const char *in = args.operands[0];
    const char *out = OutputOption("edit", args);
    EditPlan plan;
    PixelBudget budget;
    if (!out || !ParseEditPlan("edit", args, plan) || !budget.Load("edit")) return 2;
    std::vector<EditFrame> frames;
    DocumentData details;
    StreamReport stream;
    uint32_t count = 0;
    {
        // Every frame is held before OUT is made, so OUT may be IN itself:
        // the source is closed before the new file takes its name.
        GifSource source(driver);
        if (source.Open(in) != 0) return 1;
        count = source.FrameCount();
        details = source.Details();
        stream = source.Stream();
        std::vector<uint32_t> selected;
        std::string reason;
        if (!SelectFrames(plan, count, selected, reason)) {
            std::fprintf(stderr, "kavgif: edit: %s: %s\n", ShownName(in).c_str(), reason.c_str());
            return 2;
        }
        frames.resize(selected.size());
        for (size_t k = 0; k < selected.size(); ++k) {
            if (source.Read(selected[k], frames[k]) != 0) return 1;
        }
    }
    ScreenSize screen = ScreenOf(details, frames);
    const int rc = EditGeometry(plan, budget, frames, screen);
    if (rc != 0) return rc;
    if (plan.ChangesPixels()) {
        details.screenWidth = static_cast<int32_t>(screen.width);
        details.screenHeight = static_cast<int32_t>(screen.height);
    }
    ApplyTiming(plan, frames, details);
    if (WriteFrames(driver, out, frames, details) != 0) return 1;
    // The whole images of a source that breaks were edited, but the source
    // was not what it should be.
    return NoteStream(stream, static_cast<int>(count), in);
}
