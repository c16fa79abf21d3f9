/*
 * Walks the block structure of a GIF stream and counts the extensions in it without decoding any
 * image. One walk serves both sources: it sees the stream only through a pair of functions, read
 * and skip, which are built either over bytes in memory or over a buffered local file. Both share
 * one position, so each byte is consumed once and in order. The walk has no failure result: where
 * the stream ends early or stops making sense, the counts gathered so far are returned.
 */
#include "host/blockcensus.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "abi/gifformat.h"
#include "files/hostfiles.h"
#include "os/nametext.h"

namespace {

// The bytes the walk asks for: `read` fills, `skip` steps over; each
// false at the end of the stream.
struct Reader {
    std::function<bool(uint8_t *, size_t)> read;
    std::function<bool(size_t)> skip;
};

// Steps over a chain of sub-blocks, each a size byte and that many bytes, up to and including the
// zero size that ends it. False means the stream ended before that terminator.
bool SkipSubBlocks(const Reader &r) {
    for (;;) {
        uint8_t size = 0;
        if (!r.read(&size, 1)) return false;
        if (size == GifBlockTerminator) return true;
        if (!r.skip(size)) return false;
    }
}

BlockCensus Walk(const Reader &r) {
    BlockCensus census;
    uint8_t header[GifHeaderSize];
    GifHeader parsed;
    // Without a valid header the census comes back empty, just like that of a file with nothing to
    // lose.
    if (!r.read(header, sizeof header) || !GifHeader::Parse(header, sizeof header, parsed)) return census;
    if (parsed.screen.Table().present && !r.skip(parsed.screen.Table().Bytes())) return census;
    bool imageSeen = false;
    for (;;) {
        uint8_t introducer = 0;
        if (!r.read(&introducer, 1) || introducer == GifTrailer) return census;
        if (introducer == GifImageSeparator) {
            uint8_t descriptor[GifImageDescriptorSize + 1];  // and the code size after it
            if (!r.read(descriptor, GifImageDescriptorSize)) return census;
            const GifImageDescriptor image = GifImageDescriptor::Parse(descriptor);
            if (image.Table().present && !r.skip(image.Table().Bytes())) return census;
            // The code size byte is taken separately, into the buffer already parsed. Left in
            // place, it would be read as the size of the first sub-block and put the walk out of
            // step.
            if (!r.read(descriptor, 1) || !SkipSubBlocks(r)) return census;
            imageSeen = true;
            continue;
        }
        if (introducer != GifExtensionIntroducer) return census;  // no block: the walk ends
        uint8_t label = 0;
        if (!r.read(&label, 1)) return census;
        switch (label) {
        // Not counted; its data is stepped over after the switch like that of the other
        // extensions.
        case GifLabelGraphicControl: break;
        case GifLabelComment:
            // Counted at the label, before its text is stepped over, so a comment cut short still
            // counts. For comment, image, comment the result is 2 comments with commentAfterImage
            // true.
            ++census.comments;
            census.commentAfterImage = census.commentAfterImage || imageSeen;
            break;
        case GifLabelPlainText: ++census.plainText; break;
        case GifLabelApplication: {
            uint8_t head[GifApplicationHeaderSize];
            if (!r.read(head, 1)) return census;
            if (head[0] != GifApplicationBlockSize) {
                // Not the fixed shape: its first byte was a sub-block's size.
                census.applications.emplace_back("?");
                // The byte was already the terminator, so the block is over. Going on to
                // SkipSubBlocks would take the next block's introducer for a size: an extension's
                // 0x21 would skip 33 bytes.
                if (head[0] == GifBlockTerminator) continue;
                if (!r.skip(head[0])) return census;
                break;
            }
            if (!r.read(head + 1, GifApplicationBlockSize)) return census;
            // The loop count's block is left out of the list. Others are recorded by their whole
            // fixed-size block, with the length given, so that zero bytes in it do not cut the
            // string.
            if (!GifIsLoopApplication(head)) {
                census.applications.emplace_back(reinterpret_cast<const char *>(head + 1), GifApplicationBlockSize);
            }
            break;
        }
        default: ++census.otherExtensions; break;
        }
        if (!SkipSubBlocks(r)) return census;
    }
}

}  // namespace

BlockCensus CensusOfBytes(const uint8_t *bytes, size_t size) {
    size_t at = 0;
    const Reader r{[&](uint8_t *into, size_t n) {
                       // Compared as a remainder: `at` never passes `size`, so the subtraction
                       // cannot wrap, where `at + n` might overflow. A refused request leaves the
                       // position alone.
                       if (size - at < n) return false;
                       std::copy(bytes + at, bytes + at + n, into);
                       at += n;
                       return true;
                   },
                   [&](size_t n) {
                       if (size - at < n) return false;
                       at += n;
                       return true;
                   }};
    return Walk(r);
}

std::optional<BlockCensus> TakeBlockCensus(const char *file) {
    if (IsStandardStream(file)) {
        std::vector<uint8_t> bytes;
        std::string reason;
        if (!ReadWholeFile(file, bytes, reason)) return std::nullopt;
        return CensusOfBytes(bytes.data(), bytes.size());
    }
    if (!IsLocalFileName(file) || NamesPipe(file)) return std::nullopt;
    FILE *f = OpenNamedFile(file, "rb");
    if (!f) return std::nullopt;
    // The blocks' data is stepped over within a buffer of the file, so the
    // walk reads the file once from start to end, not a call per block.
    std::vector<uint8_t> buffer(64 * 1024);
    size_t at = 0, held = 0;
    // Called only when the buffer is used up. At the end of the file, or on a read error, both
    // `at` and `held` become 0, so a later request tries again rather than reading stale bytes.
    const auto fill = [&]() {
        at = 0;
        held = std::fread(buffer.data(), 1, buffer.size(), f);
        return held > 0;
    };
    const Reader r{[&](uint8_t *into, size_t n) {
                       while (n > 0) {
                           if (at == held && !fill()) return false;
                           // A request may span two fills: with 6 bytes left in the buffer, a read
                           // of 9 takes those 6, refills, and takes 3 more.
                           const size_t part = std::min(n, held - at);
                           std::copy(buffer.data() + at, buffer.data() + at + part, into);
                           at += part;
                           into += part;
                           n -= part;
                       }
                       return true;
                   },
                   [&](size_t n) {
                       while (n > 0) {
                           if (at == held && !fill()) return false;
                           const size_t part = std::min(n, held - at);
                           at += part;
                           n -= part;
                       }
                       return true;
                   }};
    // Every early return of the walk comes back here, so the one fclose below covers them all.
    const BlockCensus census = Walk(r);
    std::fclose(f);
    return census;
}
