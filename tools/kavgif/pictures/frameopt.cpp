#include "pictures/frameopt.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <thread>
#include <utility>

#include "lzw/lzw.h"
#include "os/workerpool.h"

namespace {

constexpr size_t MaxColours = 256;

// A rectangle of the screen; empty when x1 <= x0.
struct Rect {
    uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    bool Empty() const { return x1 <= x0 || y1 <= y0; }
    void Add(uint32_t x, uint32_t y) {
        if (Empty()) {
            *this = {x, y, x + 1, y + 1};
            return;
        }
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x + 1);
        y1 = std::max(y1, y + 1);
    }
    void Join(const Rect &other) {
        if (other.Empty()) return;
        Add(other.x0, other.y0);
        Add(other.x1 - 1, other.y1 - 1);
    }
    uint32_t Width() const { return x1 - x0; }
    uint32_t Height() const { return y1 - y0; }
};

int BitsFor(size_t colours) {
    int bits = 1;
    while ((size_t{1} << bits) < colours) ++bits;
    return bits;
}

// The indexes coded at the fewest bits that hold `colours` entries. False
// when the encoder refuses them.
bool Encode(const std::vector<uint8_t> &indexes, size_t colours, std::vector<uint8_t> &lzw) {
    lzw.clear();
    LzwEncoder encoder(LzwCodeSizeForBits(BitsFor(colours)), lzw);
    return encoder.Put(indexes.data(), indexes.size()) && encoder.Finish();
}

// The colours cut to those the pixels use and the transparent index, in
// their order, the indexes renumbered to match: a frame after the first
// has a colour table of its own, which then takes no more bits than it
// needs.
void Compact(std::vector<uint8_t> &indexes, std::vector<uint32_t> &colours, int32_t &transparent) {
    bool used[MaxColours] = {};
    for (const uint8_t index : indexes) used[index] = true;
    if (transparent >= 0) used[transparent] = true;
    uint8_t renumbered[MaxColours] = {};
    size_t kept = 0;
    for (size_t k = 0; k < colours.size(); ++k) {
        if (!used[k]) continue;
        renumbered[k] = static_cast<uint8_t>(kept);
        colours[kept++] = colours[k];
    }
    colours.resize(std::max<size_t>(kept, 1));
    for (uint8_t &index : indexes) index = renumbered[index];
    if (transparent >= 0) transparent = renumbered[transparent];
}

// What the frame costs in the file, cut to the colours it uses: its LZW
// bytes and its colour table; SIZE_MAX where the encoder refuses it.
size_t CodedSize(std::vector<uint8_t> indexes, std::vector<uint32_t> colours, int32_t transparent) {
    Compact(indexes, colours, transparent);
    std::vector<uint8_t> lzw;
    if (!Encode(indexes, colours.size(), lzw)) return SIZE_MAX;
    return lzw.size() + 3 * (size_t{1} << BitsFor(colours.size()));
}

// Runs the jobs, each a part of its own on the pool's threads where it has
// them: the codings a frame chooses among are independent, and coding is
// most of what is left on the calling thread.
void RunAll(WorkerPool *pool, const std::vector<std::function<void()>> &jobs) {
    ForEachPart(pool, jobs.size(), [&jobs](size_t first, size_t end) {
        for (size_t k = first; k < end; ++k) jobs[k]();
    });
}

// Whether the global table, the first frame's `global` colours, shows the
// frame as its own colours do: each index its shown pixels use stands for
// the same colour there, and the transparent index is within the table.
bool GlobalServes(const std::vector<uint8_t> &indexes, const std::vector<uint32_t> &colours, int32_t transparent,
                  const std::vector<uint32_t> &global) {
    bool used[MaxColours] = {};
    for (const uint8_t index : indexes) used[index] = true;
    for (size_t k = 0; k < colours.size(); ++k) {
        if (!used[k] || static_cast<int32_t>(k) == transparent) continue;
        if (k >= global.size() || global[k] != colours[k]) return false;
    }
    return transparent < 0 || static_cast<size_t>(transparent) < (size_t{1} << BitsFor(global.size()));
}

// An index for the transparent pixels that keeps the frame's colours as
// they are, so frames that share their colours can share one table: the
// first entry no pixel that shows uses; where every entry shows, the one
// after them, or -1 when 256 are taken.
int32_t FreeIndex(const std::vector<uint8_t> &indexes, const std::vector<uint8_t> &shows, size_t colours) {
    std::vector<bool> used(colours, false);
    for (size_t r = 0; r < indexes.size(); ++r) {
        if (shows.empty() || shows[r]) used[indexes[r]] = true;
    }
    for (size_t k = 0; k < colours; ++k) {
        if (!used[k]) return static_cast<int32_t>(k);
    }
    return colours < MaxColours ? static_cast<int32_t>(colours) : -1;
}

// A frame's pixel as the screen shows it: 0 see-through, else 0xFFRRGGBB.
uint32_t ShownOf(const ReducedFrame &frame, size_t k) {
    const uint8_t index = frame.indexes[k];
    if (static_cast<int32_t>(index) == frame.transparent) return 0;
    return 0xFF000000u | frame.colours[index];
}

}  // namespace

struct FrameOptimizer::Pending {
    size_t number = 0;  // from 1
    Rect rect;
    std::vector<uint32_t> colours;
    int32_t transparent = -1;
    int32_t disposal = 1;
    std::vector<uint8_t> indexes;  // the rectangle's, rows top to bottom

    // The frame is given a transparent index where it has none: the entry
    // after its colours. False with the reason when all 256 are taken.
    bool GiveTransparent(std::string &reason) {
        if (transparent >= 0) return true;
        transparent = FreeIndex(indexes, {}, colours.size());
        if (transparent < 0) {
            reason = "frame " + std::to_string(number) +
                     " uses all 256 colours, and a later frame's see-through pixels need it to have a "
                     "transparent index (reduce its colours first)";
            return false;
        }
        if (static_cast<size_t>(transparent) == colours.size()) colours.push_back(0);
        return true;
    }

    // The rectangle cut to the pixels that show, where it is see-through
    // about them: a decoder shows the screen outside the first frame
    // see-through, as the transparent pixels.
    void CutToShown() {
        if (transparent < 0) return;
        Rect shown;
        for (uint32_t y = rect.y0; y < rect.y1; ++y) {
            for (uint32_t x = rect.x0; x < rect.x1; ++x) {
                if (indexes[size_t{y - rect.y0} * rect.Width() + (x - rect.x0)] != transparent) shown.Add(x, y);
            }
        }
        if (shown.Empty()) shown = {rect.x0, rect.y0, rect.x0 + 1, rect.y0 + 1};
        if (shown.Width() == rect.Width() && shown.Height() == rect.Height()) return;
        std::vector<uint8_t> cut(size_t{shown.Width()} * shown.Height());
        for (uint32_t y = shown.y0; y < shown.y1; ++y) {
            std::copy_n(&indexes[size_t{y - rect.y0} * rect.Width() + (shown.x0 - rect.x0)], shown.Width(),
                        &cut[size_t{y - shown.y0} * shown.Width()]);
        }
        indexes = std::move(cut);
        rect = shown;
    }

    // The rectangle grown to take `more` in; the pixels added transparent,
    // so they show what was there before the frame.
    void Grow(const Rect &more) {
        Rect grown = rect;
        grown.Join(more);
        if (grown.x0 == rect.x0 && grown.y0 == rect.y0 && grown.x1 == rect.x1 && grown.y1 == rect.y1) return;
        std::vector<uint8_t> next(size_t{grown.Width()} * grown.Height(), static_cast<uint8_t>(transparent));
        for (uint32_t y = rect.y0; y < rect.y1; ++y) {
            std::copy_n(&indexes[size_t{y - rect.y0} * rect.Width()], rect.Width(),
                        &next[size_t{y - grown.y0} * grown.Width() + (rect.x0 - grown.x0)]);
        }
        indexes = std::move(next);
        rect = grown;
    }
};

FrameOptimizer::FrameOptimizer(uint32_t width, uint32_t height, int level)
    : width_(width), height_(height), level_(level) {}

FrameOptimizer::~FrameOptimizer() = default;

WorkerPool *FrameOptimizer::Pool() {
    if (!pool_) pool_ = std::make_unique<WorkerPool>(std::min(3u, std::thread::hardware_concurrency()));
    return pool_.get();
}

bool FrameOptimizer::Add(const ReducedFrame &frame, std::string &reason) {
    const size_t pixels = size_t{width_} * height_;
    if (frame.indexes.size() != pixels || frame.colours.empty() || frame.colours.size() > MaxColours ||
        frame.transparent >= static_cast<int32_t>(frame.colours.size())) {
        reason = "its colours were not made into a page's";
        return false;
    }
    for (const uint8_t index : frame.indexes) {
        if (index >= frame.colours.size()) {
            reason = "its colours were not made into a page's";
            return false;
        }
    }
    auto next = std::make_unique<Pending>();
    next->number = ++count_;
    next->colours = frame.colours;
    next->transparent = frame.transparent;
    if (shown_.empty()) {
        // The first frame is written whole, over nothing.
        shown_.resize(pixels);
        for (size_t k = 0; k < pixels; ++k) {
            shown_[k] = ShownOf(frame, k);
            seeThrough_ |= shown_[k] == 0;
        }
        next->rect = {0, 0, width_, height_};
        next->indexes = frame.indexes;
        first_ = std::move(next);
        frames_.emplace_back();
        return true;
    }
    Pending &before = last_ ? *last_ : *first_;
    // Shown pixels that are to be see-through again: only a disposal of the
    // frame before clears them, so its rectangle must reach them all.
    Rect clear;
    for (uint32_t y = 0; y < height_; ++y) {
        for (uint32_t x = 0; x < width_; ++x) {
            const size_t k = size_t{y} * width_ + x;
            if (shown_[k] != 0 && ShownOf(frame, k) == 0) clear.Add(x, y);
        }
    }
    if (!clear.Empty()) {
        seeThrough_ = true;
        if (!before.GiveTransparent(reason)) return false;
        before.Grow(clear);
        before.disposal = 2;
        for (uint32_t y = before.rect.y0; y < before.rect.y1; ++y) {
            std::fill_n(&shown_[size_t{y} * width_ + before.rect.x0], before.rect.Width(), 0u);
        }
    }
    // What differs from the screen the frame is drawn over.
    Rect changed;
    if (level_ == 0) {
        changed = {0, 0, width_, height_};
    } else {
        for (uint32_t y = 0; y < height_; ++y) {
            for (uint32_t x = 0; x < width_; ++x) {
                const size_t k = size_t{y} * width_ + x;
                if (shown_[k] != ShownOf(frame, k)) changed.Add(x, y);
            }
        }
        if (changed.Empty()) changed = {0, 0, 1, 1};  // a frame of nothing new still takes its time
    }
    next->rect = changed;
    const size_t area = size_t{changed.Width()} * changed.Height();
    next->indexes.resize(area);
    std::vector<uint8_t> same(area);  // the pixel shows as it did
    bool anySame = false;
    for (uint32_t y = changed.y0; y < changed.y1; ++y) {
        for (uint32_t x = changed.x0; x < changed.x1; ++x) {
            const size_t k = size_t{y} * width_ + x;
            const size_t r = size_t{y - changed.y0} * changed.Width() + (x - changed.x0);
            next->indexes[r] = frame.indexes[k];
            same[r] = shown_[k] == ShownOf(frame, k);
            anySame |= same[r] != 0;
            shown_[k] = ShownOf(frame, k);
            seeThrough_ |= shown_[k] == 0;
        }
    }
    // The pixels that show as they did may as well be transparent: where a
    // transparent index is there to be had, the smallest of the codings.
    std::vector<uint8_t> changes(area);
    for (size_t r = 0; r < area; ++r) changes[r] = !same[r];
    const int32_t clearAt =
        next->transparent >= 0 || level_ < 2 ? next->transparent : FreeIndex(next->indexes, changes, next->colours.size());
    if (level_ >= 2 && anySame && clearAt >= 0) {
        const size_t coloursWith = std::max(next->colours.size(), static_cast<size_t>(clearAt) + 1);
        const auto clearIndex = static_cast<uint8_t>(clearAt);
        std::vector<uint32_t> coloursClear(next->colours);
        coloursClear.resize(coloursWith, 0);
        std::vector<uint8_t> trial(next->indexes);
        for (size_t r = 0; r < area; ++r) {
            if (same[r]) trial[r] = clearIndex;
        }
        std::vector<uint8_t> mixed;
        if (level_ >= 3) {
            // An unchanged pixel takes its own colour or the transparent
            // index, whichever carries on the run of the pixel before it.
            mixed = next->indexes;
            for (size_t r = 0; r < area; ++r) {
                if (!same[r]) continue;
                const bool carries = r > 0 && (mixed[r - 1] == mixed[r] || mixed[r - 1] == clearIndex);
                mixed[r] = carries ? mixed[r - 1] : clearIndex;
            }
        }
        // Each coded, then the first of the smallest taken.
        size_t sizes[3] = {SIZE_MAX, SIZE_MAX, SIZE_MAX};
        std::vector<std::function<void()>> jobs{
            [&] { sizes[0] = CodedSize(next->indexes, next->colours, next->transparent); },
            [&] { sizes[1] = CodedSize(trial, coloursClear, clearAt); }};
        if (level_ >= 3) jobs.push_back([&] { sizes[2] = CodedSize(mixed, coloursClear, clearAt); });
        RunAll(jobs.size() > 1 ? Pool() : nullptr, jobs);
        size_t best = sizes[0];
        std::vector<uint8_t> chosen;
        if (sizes[1] < best) best = sizes[1], chosen.swap(trial);
        if (sizes[2] < best) best = sizes[2], chosen.swap(mixed);
        if (!chosen.empty()) {
            next->indexes.swap(chosen);
            if (next->transparent < 0) {
                next->transparent = clearAt;
                next->colours.resize(coloursWith, 0);
            }
        }
    }
    if (last_) {
        frames_.emplace_back();
        if (!Release(*last_, frames_.back(), reason)) return false;
    }
    last_ = std::move(next);
    return true;
}

bool FrameOptimizer::Release(Pending &frame, WrittenFrame &out, std::string &reason) {
    out.left = static_cast<int32_t>(frame.rect.x0);
    out.top = static_cast<int32_t>(frame.rect.y0);
    out.width = frame.rect.Width();
    out.height = frame.rect.Height();
    out.disposal = frame.disposal;
    const auto refused = [&] {
        reason = "the LZW encoder refused frame " + std::to_string(frame.number);
        return false;
    };
    // The first frame keeps its colours as given (a palette PNG's palette
    // stays as it was), and they are the global table; so do whole frames.
    // A later frame takes the global table where that costs fewer bytes
    // than its own table cut to the colours it uses, and their data.
    std::vector<uint8_t> onGlobal, asGiven;
    int globalBits = 0;
    const int32_t globalTransparent = frame.transparent;
    std::vector<std::function<void()>> jobs;
    bool globalCoded = true, ownCoded = true;
    if (frame.number > 1 && level_ >= 1 && first_ &&
        GlobalServes(frame.indexes, frame.colours, frame.transparent, first_->colours)) {
        uint8_t most = frame.transparent >= 0 ? static_cast<uint8_t>(frame.transparent) : 0;
        for (const uint8_t index : frame.indexes) most = std::max(most, index);
        globalBits = BitsFor(size_t{most} + 1);
        asGiven = frame.indexes;  // Compact renumbers frame.indexes meanwhile
        jobs.push_back([&, most] { globalCoded = Encode(asGiven, size_t{most} + 1, onGlobal); });
    }
    jobs.push_back([&] {
        if (frame.number > 1 && level_ >= 1) Compact(frame.indexes, frame.colours, frame.transparent);
        ownCoded = Encode(frame.indexes, frame.colours.size(), out.lzw);
    });
    RunAll(jobs.size() > 1 ? Pool() : nullptr, jobs);
    if (!globalCoded || !ownCoded) return refused();
    out.bits = BitsFor(frame.colours.size());
    out.transparent = frame.transparent;
    if (globalBits > 0 && onGlobal.size() <= out.lzw.size() + 3 * (size_t{1} << out.bits)) {
        // The indexes as they were, before Compact renumbered them.
        out.lzw.swap(onGlobal);
        out.bits = globalBits;
        out.global = true;
        out.transparent = globalTransparent;
        frame.colours.clear();
    }
    out.colours = std::move(frame.colours);
    std::vector<uint8_t>().swap(frame.indexes);
    return true;
}

bool FrameOptimizer::Finish(std::vector<WrittenFrame> &frames, std::string &reason) {
    if (!first_) {
        reason = "no frames";
        return false;
    }
    // A decoder shows see-through pixels only where the first frame has a
    // transparent index (Pillow), so it gets one when any frame needs it.
    if (seeThrough_ && !first_->GiveTransparent(reason)) return false;
    if (level_ >= 1) first_->CutToShown();
    // The last frame before the first, which gives up its colours, the
    // global table, once released.
    if (last_) {
        frames_.emplace_back();
        if (!Release(*last_, frames_.back(), reason)) return false;
    }
    if (!Release(*first_, frames_.front(), reason)) return false;
    frames = std::move(frames_);
    frames_.clear();
    return true;
}
