/*
 * Reads the frames of GIF files into memory, changes their geometry and writes them as a new file.
 * A GifSource is opened first, which reads the document's tags, and then fills one EditFrame a
 * page with its tags and still coded LZW bytes. ScreenOf works out the screen the frames need, and
 * EditGeometry decodes, edits and, where pixels changed, codes each frame again, updating that
 * screen. WriteFrames comes last, as it empties the frames it is given.
 */
#include "commands/editframes.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "abi/tags.h"
#include "files/hostfiles.h"
#include "host/errortext.h"
#include "io/headtable.h"
#include "lzw/lzw.h"
#include "os/showntext.h"

namespace {

// The code size of the frame's LZW bytes: its own, as the file has it, or
// what its bits give.
int CodeSizeOf(const PageData &p) { return p.codeSize.value_or(LzwCodeSizeForBits(p.bits)); }

// Codes the pixels as the frame's LZW bytes, progressive. 0, or 1 after the reason was printed.
int EncodeFrame(const IndexedFrame &pixels, EditFrame &frame) {
    std::vector<uint8_t> data;
    LzwEncoder encoder(CodeSizeOf(frame.page), data);
    // A refused Put skips Finish. The codes go to a local buffer that is swapped in only after
    // both succeed, so a failure leaves the frame's old bytes and flags in step.
    if (!encoder.Put(pixels.indexes.data(), pixels.indexes.size()) || !encoder.Finish()) {
        std::fprintf(stderr, "kavgif: %s: page %u: the LZW encoder refused its pixels\n", ShownName(frame.file).c_str(),
                     frame.number);
        return 1;
    }
    frame.page.data.swap(data);
    // The flag and the compression tag must change with the bytes: rows now run top to bottom, and
    // a frame still marked interlaced would be shown with its rows shuffled.
    frame.interlaced = false;
    frame.page.compression = CompressionLzw;
    return 0;
}

void PlaceFrame(const IndexedFrame &pixels, EditFrame &frame) {
    frame.page.left = static_cast<int32_t>(pixels.left);
    frame.page.top = static_cast<int32_t>(pixels.top);
    frame.page.width = static_cast<int32_t>(pixels.width);
    frame.page.height = static_cast<int32_t>(pixels.height);
}

// A frame that the crop leaves nothing of still takes its time on the
// screen: one pixel of its transparent index, in the corner, left in place.
void EmptyFrame(IndexedFrame &pixels, EditFrame &frame) {
    PageData &p = frame.page;
    // An index past what the frame's code size holds cannot be coded.
    if (!p.transparentIndex || *p.transparentIndex < 0 || *p.transparentIndex >= (1 << CodeSizeOf(p))) {
        // A code size of 2 holds indexes 0 to 3, so a transparent index of 5 becomes 0, as does a
        // missing one. No other pixel is affected, as the frame is cut to this single one.
        p.transparentIndex = 0;
    }
    // Its own disposal restored only what lay outside the crop.
    if (p.disposal == 2 || p.disposal == 3) p.disposal = 1;
    pixels.left = pixels.top = 0;
    pixels.width = pixels.height = 1;
    pixels.indexes.assign(1, static_cast<uint8_t>(*p.transparentIndex));
}

// The size --resize asks for on a screen of `from`: a side of 0 follows
// the other, keeping the shape.
ScreenSize ResizeTarget(ScreenSize asked, ScreenSize from) {
    // Scales in proportion, rounded to the nearest: a 300 x 200 screen asked for width 100 gets
    // height (100 * 200 + 150) / 300 = 67. The clamp keeps a thin side at 1 or more. `other` is a
    // divisor and must not be 0; EditGeometry turns down an empty screen before it gets here.
    auto follow = [](uint32_t given, uint32_t side, uint32_t other) {
        const uint64_t n = (uint64_t{given} * side + other / 2) / other;
        return static_cast<uint32_t>(std::clamp<uint64_t>(n, 1, 65535));
    };
    if (asked.width == 0) asked.width = follow(asked.height, from.width, from.height);
    if (asked.height == 0) asked.height = follow(asked.width, from.height, from.width);
    return asked;
}

}  // namespace

int GifSource::Open(const char *in) {
    in_ = in;
    // Asked for before the open, as the header is parsed from the kept bytes further down.
    doc_.KeepFileHead();
    int rc = doc_.OpenForReading(in);
    if (rc != 0) return ReportOpenFailure(in, "cannot open", rc, doc_.FileNote());
    rc = ReadDocumentTags(doc_.Tags(), details_);
    if (rc != 0) return ReportFailure(in, "cannot read the document's tags", rc, doc_.FileNote());
    const FileHead &head = doc_.KeptFileHead();
    GifHeader header;
    // The background is an index into the global table, so without that table it names no colour
    // and is set to 0. Where the head does not parse, the tag's value stays.
    if (GifHeader::Parse(head.bytes, head.length, header) && !header.screen.Table().present) details_.background = 0;
    return 0;
}

// `number` counts from 1. On failure the frame may be partly filled and is not to be used.
int GifSource::Read(uint32_t number, EditFrame &frame) const {
    HostPage page(doc_, static_cast<int32_t>(number), 0);
    if (page.Opened() != 0) return ReportFailure(in_, "cannot open a page", page.Opened(), doc_.FileNote());
    frame.file = in_;
    frame.number = number;
    // The bytes stay in the file's row order; this flag lets DecodeFrame put the rows right. A
    // missing tag counts as plain LZW.
    frame.interlaced = TagValueOr(page.Tags(), TagCompression, CompressionLzw) == CompressionLzwInterlaced;
    int rc = ReadPageTags(page.Tags(), frame.page);
    if (rc == 0) rc = page.ReadAll(frame.page.data);
    return rc != 0 ? ReportFailure(in_, "cannot read a page", rc, doc_.FileNote()) : 0;
}

ScreenSize ScreenOf(const DocumentData &details, const std::vector<EditFrame> &frames) {
    int64_t width = std::max(details.screenWidth.value_or(0), 0);
    int64_t height = std::max(details.screenHeight.value_or(0), 0);
    for (const EditFrame &f : frames) {
        // Summed in 64 bits, so a far-off place cannot overflow. On a screen 100 wide, a frame at
        // 80 of width 50 makes it 130.
        width = std::max<int64_t>(width, int64_t{f.page.left} + f.page.width);
        height = std::max<int64_t>(height, int64_t{f.page.top} + f.page.height);
    }
    // GIF stores each side in 16 bits, hence the cap.
    return {static_cast<uint32_t>(std::min<int64_t>(width, 65535)), static_cast<uint32_t>(std::min<int64_t>(height, 65535))};
}

int DecodeFrame(const EditFrame &frame, IndexedFrame &pixels) {
    const PageData &p = frame.page;
    pixels.left = p.left;
    pixels.top = p.top;
    pixels.width = static_cast<uint32_t>(std::max(p.width, 0));
    pixels.height = static_cast<uint32_t>(std::max(p.height, 0));
    // Told of the interlacing, the picture gives its rows from top to bottom, which the edits and
    // EncodeFrame count on.
    LzwPicture picture(CodeSizeOf(p), pixels.width, pixels.height, frame.interlaced);
    picture.Feed(p.data.data(), p.data.size());
    const LzwStatus status = picture.Finish();
    if (status != LzwStatus::Ok) {
        std::fprintf(stderr, "kavgif: %s: page %u is damaged: %s; %llu of %llu pixels decoded, so it cannot be edited\n",
                     ShownName(frame.file).c_str(), frame.number, LzwStatusText(status),
                     static_cast<unsigned long long>(picture.PixelsDecoded()),
                     static_cast<unsigned long long>(uint64_t{pixels.width} * pixels.height));
        return 1;
    }
    pixels.indexes = picture.Pixels();
    return 0;
}

// Returns 0, 1 for a failure or 2 for a crop box off the screen. Frames are changed in place one
// by one, so after a failure the earlier ones are already edited and the set must not be written;
// `screen` changes only on success.
int EditGeometry(const EditPlan &plan, const PixelBudget &budget, std::vector<EditFrame> &frames, ScreenSize &screen) {
    if (!plan.ChangesPixels()) return 0;
    if (screen.width == 0 || screen.height == 0) {
        std::fprintf(stderr, "kavgif: edit: %s: its screen is %u x %u, and no frame has a pixel to edit\n",
                     frames.empty() ? "" : ShownName(frames[0].file).c_str(), screen.width, screen.height);
        return 1;
    }
    std::optional<CropBox> crop = plan.crop;
    if (crop) {
        if (crop->x >= screen.width || crop->y >= screen.height) {
            std::fprintf(stderr, "kavgif: edit: %s: --crop %u,%u,%ux%u starts outside its %u x %u screen\n",
                         frames.empty() ? "" : ShownName(frames[0].file).c_str(), crop->x, crop->y, crop->width,
                         crop->height, screen.width, screen.height);
            return 2;
        }
        // A box that reaches past the screen is cut at its edges.
        crop->width = std::min(crop->width, screen.width - crop->x);
        // The start was checked to lie inside, so the unsigned subtraction cannot wrap: on a side
        // of 100, a start of 80 and a length of 50 leave 20.
        crop->height = std::min(crop->height, screen.height - crop->y);
    }
    // The screen each edit works on: the same for every frame.
    const ScreenSize cropped = crop ? ScreenSize{crop->width, crop->height} : screen;
    ScreenSize turned = cropped;
    if (plan.rotate == 90 || plan.rotate == 270) std::swap(turned.width, turned.height);
    // The size asked for applies after the turn: 300 x 200 rotated by 90 is 200 x 300, and a width
    // of 100 then gives 100 x 150.
    const ScreenSize resized = plan.resize ? ResizeTarget(*plan.resize, turned) : turned;
    for (EditFrame &frame : frames) {
        // A resized frame is at most the new screen.
        const ScreenSize grown = plan.resize ? resized : ScreenSize{};
        std::string refusal;
        // Asked before decoding, so an oversized frame is refused before its pixels take memory.
        if (!budget.Allows({{static_cast<uint64_t>(std::max(frame.page.width, 0)),
                             static_cast<uint64_t>(std::max(frame.page.height, 0))},
                            {grown.width, grown.height}},
                           refusal)) {
            std::fprintf(stderr, "kavgif: %s: page %u: %s\n", ShownName(frame.file).c_str(), frame.number,
                         refusal.c_str());
            return 1;
        }
        IndexedFrame pixels;
        if (DecodeFrame(frame, pixels) != 0) return 1;
        const IndexedFrame before = pixels;
        // A frame of no pixels shows nothing, as does one transparent pixel,
        // which the edits can move.
        if (pixels.indexes.empty()) EmptyFrame(pixels, frame);
        // A false return means nothing of the frame lies in the box. The edits after it still run
        // on the one pixel put in its place.
        if (crop && !CropFrame(pixels, *crop)) EmptyFrame(pixels, frame);
        if (plan.flip != Flip::None) FlipFrame(pixels, plan.flip == Flip::Horizontal, cropped);
        if (plan.rotate != 0) RotateFrame(pixels, plan.rotate, cropped);
        if (plan.resize) ResizeFrame(pixels, turned, resized);
        // Done even when the pixels come out the same, since a frame may move without changing.
        PlaceFrame(pixels, frame);
        // The sizes are compared too: 2 x 3 and 3 x 2 frames of one colour have equal indexes but
        // not the same shape.
        const bool same = pixels.width == before.width && pixels.height == before.height &&
                          pixels.indexes == before.indexes;
        if (!same && EncodeFrame(pixels, frame) != 0) return 1;
    }
    screen = resized;
    return 0;
}

// Moves each page out of `frames`, so they cannot be written or edited again afterwards.
int WriteFrames(const LoadedDriver &driver, const char *out, std::vector<EditFrame> &frames,
                const DocumentData &details) {
    std::vector<PageData> pages;
    pages.reserve(frames.size());
    for (EditFrame &f : frames) pages.push_back(std::move(f.page));
    if (WriteGifPages(driver, out, pages, &details) != 0) return 1;
    std::fprintf(ReportStream(out), "%s: %zu frame(s) written\n", ShownName(out).c_str(), pages.size());
    return 0;
}
