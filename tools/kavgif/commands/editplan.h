// What `kavgif edit` is asked to do, read from its options before any file
// is opened: which frames in which order, their delays, the loop and
// comment, and the geometric edits of every frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "pictures/frametransform.h"

// One item of a frame list: the frames first to last (either way round;
// `toEnd`: first to the last frame), or "reverse".
struct FrameItem {
    bool reverse = false;
    uint32_t first = 0;
    uint32_t last = 0;
    bool toEnd = false;
};

// One item of --delay: every frame, or the frames first to last.
struct DelayItem {
    bool all = false;
    uint32_t first = 0;
    uint32_t last = 0;
    int32_t delay = 0;
};

enum class Flip { None, Horizontal, Vertical };

struct EditPlan {
    std::vector<FrameItem> frames;  // empty: every frame in order
    std::vector<FrameItem> drop;
    std::vector<DelayItem> delays;
    std::optional<int32_t> loop;
    bool noLoop = false;
    std::optional<std::string> comment;
    bool noComment = false;
    std::optional<CropBox> crop;
    Flip flip = Flip::None;
    int rotate = 0;  // clockwise degrees
    // --resize: a side of 0 follows the other, keeping the screen's shape.
    std::optional<ScreenSize> resize;

    bool ChangesPixels() const { return crop || flip != Flip::None || rotate != 0 || resize; }
};

// The plan the options of `command` give. False after the reason was
// printed (a usage error).
bool ParseEditPlan(const char *command, const Arguments &args, EditPlan &plan);

// The frame numbers (from 1) a document of `count` frames gives, in order:
// the --frames selection, less the --drop frames. False with the reason
// (a number past the last frame, nothing left).
bool SelectFrames(const EditPlan &plan, uint32_t count, std::vector<uint32_t> &selected, std::string &reason);

// The delay --delay gives the frame `number`, if any.
std::optional<int32_t> DelayFor(const EditPlan &plan, uint32_t number);

// The output file of -o / --output; null after the reason was printed.
const char *OutputOption(const char *command, const Arguments &args);
