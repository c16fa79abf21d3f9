/*
 * Turns option text into an EditPlan, then resolves that plan against a document's frame count.
 * ParseEditPlan splits lists at their commas and hands the pieces to small parsers that report
 * failure by returning false; the message is printed one level up, where the option's name is
 * known. Parsing knows no frame count, so a number past the last frame passes here and is caught
 * by SelectFrames, which must therefore run on a filled plan. SelectFrames hands its reason back
 * as text instead of printing it, and DelayFor answers for one frame at a time.
 */
#include "commands/editplan.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "abi/tags.h"
#include "os/showntext.h"

namespace {

// A decimal number of `least` to `most` at the start of `text`, `end` after
// it; false for anything else.
bool ParseNumber(const char *text, const char **end, uint32_t least, uint32_t most, uint32_t &value) {
    // strtoull itself skips leading blanks and takes a sign, even turning "-1" into a huge value,
    // so the first character has to be a digit.
    if (*text < '0' || *text > '9') return false;
    // strtoull sets errno on overflow but does not clear it on success; a stale value would refuse
    // a good number.
    errno = 0;
    char *after = nullptr;
    const unsigned long long n = std::strtoull(text, &after, 10);
    if (errno != 0 || n < least || n > most) return false;
    value = static_cast<uint32_t>(n);
    *end = after;
    return true;
}

// The whole text as such a number.
bool WholeNumber(const char *text, uint32_t least, uint32_t most, uint32_t &value) {
    const char *end = nullptr;
    // The end is looked at only after a successful parse, as it is still null otherwise. On "12x"
    // the result is false although value already holds 12, so callers must not use value after a
    // failure.
    return ParseNumber(text, &end, least, most, value) && *end == '\0';
}

// Empty pieces are kept: "1,,2" gives three parts and an empty text gives one. The number parsers
// then refuse the empty piece, so a stray comma is an error and not skipped.
std::vector<std::string> Split(const std::string &text, char by) {
    std::vector<std::string> parts;
    size_t at = 0;
    for (;;) {
        const size_t next = text.find(by, at);
        parts.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
        if (next == std::string::npos) return parts;
        at = next + 1;
    }
}

// Frame numbers are 1 to this: far more than a GIF holds, so that a count
// past the file's is said as such rather than as a bad number.
constexpr uint32_t MostFrame = 0x7FFFFFFF;

// "N", "N-M" or "N-" (to the last frame).
bool ParseRange(const std::string &text, uint32_t &first, uint32_t &last, bool &toEnd) {
    const char *end = nullptr;
    if (!ParseNumber(text.c_str(), &end, 1, MostFrame, first)) return false;
    toEnd = false;
    // A single number is a range of one frame. In the open form "5-" last stays 5 too, so readers
    // must look at toEnd before last.
    last = first;
    if (*end == '\0') return true;
    if (*end != '-') return false;
    if (end[1] == '\0') return toEnd = true;
    // The second number may be the smaller: "10-1" gives first 10 and last 1, which SelectFrames
    // walks downwards.
    return WholeNumber(end + 1, 1, MostFrame, last);
}

// Items are appended as they parse, so after a false return the list may hold the pieces before
// the bad one.
bool ParseFrameList(const char *text, bool allowReverse, std::vector<FrameItem> &items) {
    for (const std::string &part : Split(text, ',')) {
        FrameItem item;
        if (allowReverse && part == "reverse") {
            item.reverse = true;
        } else if (!ParseRange(part, item.first, item.last, item.toEnd)) {
            return false;
        }
        items.push_back(item);
    }
    return true;
}

// "N" (every frame) or "FRAMES:N", FRAMES a number or range.
bool ParseDelays(const char *text, std::vector<DelayItem> &items) {
    for (const std::string &part : Split(text, ',')) {
        DelayItem item;
        const size_t colon = part.find(':');
        uint32_t delay = 0;
        // The delay is what follows the colon, or the whole piece without one: in "3-5:20" the
        // colon is at 3 and the number is read from offset 4. A second colon fails, since the rest
        // must be a number to its end.
        if (!WholeNumber(part.c_str() + (colon == std::string::npos ? 0 : colon + 1), 0, 65535, delay)) return false;
        item.delay = static_cast<int32_t>(delay);
        if (colon == std::string::npos) {
            // One delay for every frame; a list of bare delays would read
            // as one a frame, which this is not.
            for (const DelayItem &before : items) {
                if (before.all) return false;
            }
            item.all = true;
        } else {
            bool toEnd = false;
            if (!ParseRange(part.substr(0, colon), item.first, item.last, toEnd)) return false;
            // No frame count is known here, so an open range runs to the highest number a range
            // can name; DelayFor then needs no toEnd.
            if (toEnd) item.last = MostFrame;
            // DelayFor tests first <= number <= last, which a range written backwards, such as
            // 10-1, would never meet.
            if (item.first > item.last) std::swap(item.first, item.last);
        }
        items.push_back(item);
    }
    return true;
}

// "WxH" of 1 to 65535 each; with `open`, either side may be _ (0).
bool ParseSize(const std::string &text, bool open, uint32_t &width, uint32_t &height) {
    const size_t x = text.find('x');
    if (x == std::string::npos) return false;
    const std::string w = text.substr(0, x), h = text.substr(x + 1);
    width = height = 0;
    if (!(open && w == "_") && !WholeNumber(w.c_str(), 1, 65535, width)) return false;
    if (!(open && h == "_") && !WholeNumber(h.c_str(), 1, 65535, height)) return false;
    // Refuses "_x_", where both sides would follow each other and neither gives a size.
    return width != 0 || height != 0;
}

// "X,Y,WxH" or "WxH+X+Y".
bool ParseCrop(const std::string &text, CropBox &box) {
    const std::vector<std::string> commas = Split(text, ',');
    if (commas.size() == 3) {
        return WholeNumber(commas[0].c_str(), 0, 65534, box.x) && WholeNumber(commas[1].c_str(), 0, 65534, box.y) &&
               ParseSize(commas[2], false, box.width, box.height);
    }
    const std::vector<std::string> pluses = Split(text, '+');
    // Needing a single comma piece keeps the two forms apart. "300x200+10+20" gives x 10, y 20,
    // width 300 and height 200, the same box as "10,20,300x200". Whether the box meets the screen
    // is not tested here.
    return commas.size() == 1 && pluses.size() == 3 && ParseSize(pluses[0], false, box.width, box.height) &&
           WholeNumber(pluses[1].c_str(), 0, 65534, box.x) && WholeNumber(pluses[2].c_str(), 0, 65534, box.y);
}

// The result is false in every case, so that a parser can print and fail in one return statement.
bool Refuse(const char *command, const char *option, const char *value, const char *wanted) {
    std::fprintf(stderr, "kavgif: %s: %s takes %s, not '%s'\n", command, option, wanted, ShownName(value).c_str());
    return false;
}

bool BothGiven(const char *command, const Arguments &args, const char *a, const char *b) {
    if (!args.Has(a) || !args.Has(b)) return false;
    std::fprintf(stderr, "kavgif: %s: %s and %s cannot both be given\n", command, a, b);
    return true;
}

}  // namespace

bool ParseEditPlan(const char *command, const Arguments &args, EditPlan &plan) {
    if (BothGiven(command, args, "--loop", "--no-loop") || BothGiven(command, args, "--comment", "--no-comment")) {
        return false;
    }
    const char *v = nullptr;
    if ((v = args.Value("--frames")) && !ParseFrameList(v, true, plan.frames)) {
        return Refuse(command, "--frames", v, "frame numbers and ranges (1-10, 5-, 10-1) and reverse, comma separated");
    }
    if ((v = args.Value("--drop")) && !ParseFrameList(v, false, plan.drop)) {
        return Refuse(command, "--drop", v, "frame numbers and ranges, comma separated");
    }
    if ((v = args.Value("--delay")) && !ParseDelays(v, plan.delays)) {
        return Refuse(command, "--delay", v,
                      "N for every frame and FRAMES:N items (N 0 to 65535 hundredths of a second), comma separated");
    }
    uint32_t n = 0;
    if ((v = args.Value("--loop"))) {
        if (!WholeNumber(v, 0, 65535, n)) return Refuse(command, "--loop", v, "0 (for ever) to 65535");
        plan.loop = static_cast<int32_t>(n);
    }
    plan.noLoop = args.Has("--no-loop");
    if ((v = args.Value("--comment"))) {
        // The driver keeps a comment's first bytes alone: a longer one is refused, not cut.
        if (std::strlen(v) > static_cast<size_t>(GifCommentLimit)) {
            std::fprintf(stderr, "kavgif: %s: --comment is %zu bytes long; a comment holds at most %d\n", command,
                         std::strlen(v), GifCommentLimit);
            return false;
        }
        plan.comment = v;
    }
    plan.noComment = args.Has("--no-comment");
    if ((v = args.Value("--crop"))) {
        CropBox box;
        if (!ParseCrop(v, box)) return Refuse(command, "--crop", v, "X,Y,WxH or WxH+X+Y (W and H at least 1)");
        plan.crop = box;
    }
    if ((v = args.Value("--flip"))) {
        if (std::strcmp(v, "h") == 0) plan.flip = Flip::Horizontal;
        else if (std::strcmp(v, "v") == 0) plan.flip = Flip::Vertical;
        else return Refuse(command, "--flip", v, "h (left to right) or v (top to bottom)");
    }
    if ((v = args.Value("--rotate"))) {
        // n is shared with --loop and is compared only once WholeNumber has set it. 0 passes the
        // range but is refused by the list of angles.
        if (!WholeNumber(v, 0, 270, n) || (n != 90 && n != 180 && n != 270)) {
            return Refuse(command, "--rotate", v, "90, 180 or 270 (degrees clockwise)");
        }
        plan.rotate = static_cast<int>(n);
    }
    if ((v = args.Value("--resize"))) {
        ScreenSize size;
        if (!ParseSize(v, true, size.width, size.height)) {
            return Refuse(command, "--resize", v, "WxH, Wx_ or _xH (1 to 65535; _ keeps the shape)");
        }
        plan.resize = size;
    }
    return true;
}

bool SelectFrames(const EditPlan &plan, uint32_t count, std::vector<uint32_t> &selected, std::string &reason) {
    auto check = [&](const FrameItem &item, const char *option) {
        if (item.reverse || (item.first <= count && (item.toEnd || item.last <= count))) return true;
        // The larger end is the one reported: with 10 frames, both 7-12 and 12-7 name frame 12.
        // For an open range only first can be too high, so last is left out.
        reason = std::string(option) + " names frame " + std::to_string(std::max(item.first, item.toEnd ? 0 : item.last)) +
                 ", and the file has " + std::to_string(count) + " frame" + (count == 1 ? "" : "s");
        return false;
    };
    selected.clear();
    if (plan.frames.empty()) {
        for (uint32_t k = 1; k <= count; ++k) selected.push_back(k);
    }
    for (const FrameItem &item : plan.frames) {
        if (!check(item, "--frames")) return false;
        if (item.reverse) {
            // Before any number: the whole file, backwards.
            if (selected.empty()) {
                for (uint32_t k = count; k >= 1; --k) selected.push_back(k);
            } else {
                std::reverse(selected.begin(), selected.end());
            }
            continue;
        }
        const uint32_t last = item.toEnd ? count : item.last;
        if (item.first <= last) {
            for (uint32_t k = item.first; k <= last; ++k) selected.push_back(k);
        } else {
            // The unsigned countdown ends because last is at least 1 here: ParseRange refuses 0,
            // and k stops at last - 1 without wrapping.
            for (uint32_t k = item.first; k >= last; --k) selected.push_back(k);
        }
    }
    // Indexed by frame number, which starts at 1; slot 0 is unused. Widening before the addition
    // keeps it from wrapping in 32 bits.
    std::vector<bool> dropped(size_t{count} + 1, false);
    for (const FrameItem &item : plan.drop) {
        // Must come before the marking below, as it is what keeps k inside dropped.
        if (!check(item, "--drop")) return false;
        const uint32_t last = item.toEnd ? count : item.last;
        for (uint32_t k = std::min(item.first, last); k <= std::max(item.first, last); ++k) dropped[k] = true;
    }
    // Dropping follows the selection and goes by the file's own numbers, not by place in the
    // output, so every repeat of a dropped frame goes.
    selected.erase(std::remove_if(selected.begin(), selected.end(), [&](uint32_t k) { return dropped[k]; }),
                   selected.end());
    if (selected.empty()) {
        reason = "no frame is left to write";
        return false;
    }
    return true;
}

std::optional<int32_t> DelayFor(const EditPlan &plan, uint32_t number) {
    std::optional<int32_t> delay;
    for (const DelayItem &item : plan.delays) {
        // There is no early exit, so the last matching item wins: with "10,3-5:20" frame 4 gets 20
        // and frame 6 gets 10, but "3-5:20,10" gives 10 to all. A frame no item covers gets no
        // value, which differs from a delay of 0.
        if (item.all || (number >= item.first && number <= item.last)) delay = item.delay;
    }
    return delay;
}

const char *OutputOption(const char *command, const Arguments &args) {
    // The command line already refused a name the tool cannot write.
    const char *out = nullptr;
    for (size_t i = 0; i < args.given.size(); ++i) {
        if (std::strcmp(args.given[i]->name, "-o") == 0 || std::strcmp(args.given[i]->name, "--output") == 0) {
            // Both spellings are one option, and the last one given wins; given and values are
            // read in step by the same index.
            out = args.values[i];
        }
    }
    if (!out) std::fprintf(stderr, "kavgif: %s: needs -o OUT, the file to write\n", command);
    return out;
}
