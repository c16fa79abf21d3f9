/*
 * Gathers what is shown of a GIF at a glance and puts it into words. GlobalTableOf reads the
 * global colours from the file's first bytes, and ReadFrameGlance needs them to tell whether a
 * frame's colour map is its own. GlanceText then makes the header line, an optional comment line
 * and a line per frame from the filled FileGlance. Values that could not be found are left out of
 * the text or replaced by words.
 */
#include "commands/infotext.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "abi/gifformat.h"
#include "abi/hosttags.h"
#include "files/hostfiles.h"
#include "files/partfile.h"
#include "host/hostdoc.h"
#include "os/showntext.h"

namespace {

// Hundredths of a second as seconds: "0.10 s".
std::string Seconds(int64_t hundredths) {
    // 10 becomes "0.10 s" and 250 becomes "2.50 s"; the remainder is padded to two digits, so 205
    // reads "2.05 s" and not "2.5 s".
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%02lld s", static_cast<long long>(hundredths / 100),
                  static_cast<long long>(hundredths % 100));
    return text;
}

std::string Plural(uint64_t count, const char *one, const char *many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// What is done with the frame before the next is drawn.
std::string DisposalWords(int32_t disposal) {
    switch (disposal) {
    case 0: return "disposal none given";
    case 1: return "disposal keep";
    case 2: return "disposal background";
    case 3: return "disposal previous";
    default: return "disposal " + std::to_string(disposal) + " (undefined)";
    }
}

// No value and 0 are different answers: without a loop block the file plays once, while a count of
// 0 repeats without end.
std::string LoopWords(const std::optional<int32_t> &loops) {
    if (!loops) return "plays once (no loop block)";
    if (*loops == 0) return "loops forever";
    return "loop count " + std::to_string(*loops);
}

std::string FrameLine(size_t number, const FrameGlance &f) {
    const PageData &p = f.tags;
    std::string line = "  frame " + std::to_string(number) + ": " + std::to_string(p.width) + " x " +
                       std::to_string(p.height) + " at " + std::to_string(p.left) + "," + std::to_string(p.top);
    // The driver reports the three values of a graphic control block together.
    if (p.delay || p.disposal || p.userInput) {
        line += ", delay " + Seconds(p.delay.value_or(0)) + ", " + DisposalWords(p.disposal.value_or(0));
        if (p.userInput.value_or(0)) line += ", waits for input";
    } else {
        line += ", no graphic control";
    }
    line += p.transparentIndex ? ", transparent index " + std::to_string(*p.transparentIndex) : ", opaque";
    // The colour map holds three bytes a colour, so 768 bytes are 256 entries.
    const size_t entries = p.colorMap.size() / 3;
    if (entries == 0) {
        line += ", no colour table";
    } else {
        line += f.localTable ? ", local table of " + Plural(entries, "colour", "colours") : ", global table";
    }
    if (f.interlaced) line += ", interlaced";
    return line + "\n";
}

// Whether a frame's colours are the global table's. The driver hands a
// frame without a table of its own the global one, cut or padded with
// black to the size its LZW code size says; a local table of the same
// colours cannot be told from it, nor does it draw otherwise.
bool FromGlobalTable(const std::vector<uint32_t> &colours, const std::vector<uint32_t> &global) {
    // Without a global table there is nothing to match, so ReadFrameGlance marks any colour map
    // that is not empty as local.
    if (global.empty()) return false;
    for (size_t k = 0; k < colours.size(); ++k) {
        // Given a global table of 2 colours and a frame's map of 4, the first two must match and
        // the last two must be 0. A map shorter than the global table is compared only over its
        // own length.
        if (colours[k] != (k < global.size() ? global[k] : 0)) return false;
    }
    return true;
}

}  // namespace

int ReadFrameGlance(TagList *tags, const std::vector<uint32_t> &global, FrameGlance &frame) {
    const int rc = ReadPageTags(tags, frame.tags);
    if (rc != 0) return rc;
    // A page without a compression tag counts as plain LZW, so it is shown as not interlaced.
    frame.interlaced = TagValueOr(tags, TagCompression, CompressionLzw) == CompressionLzwInterlaced;
    frame.localTable = !frame.tags.colorMap.empty() && !FromGlobalTable(ColorMapColours(frame.tags.colorMap), global);
    return 0;
}

std::vector<uint32_t> GlobalTableOf(const uint8_t *head, size_t length) {
    GifHeader header;
    if (!GifHeader::Parse(head, length, header)) return {};
    const GifColorTable table = header.screen.Table();
    // The caller may pass only the start of a file, so the whole table must lie within length
    // before any of it is read.
    if (!table.present || length < GifHeaderSize + table.Bytes()) return {};
    std::vector<uint32_t> colours;
    for (const uint8_t *c = head + GifHeaderSize; c < head + GifHeaderSize + table.Bytes(); c += 3) {
        // The bytes 255, 128, 0 become 0xFF8000, the form ColorMapColours must also give for
        // FromGlobalTable to compare the two.
        colours.push_back(uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2]);
    }
    return colours;
}

std::optional<uint64_t> SourceSize(const char *file) {
    if (IsStandardStream(file)) {
        // Read once already for the driver; its bytes are kept.
        std::vector<uint8_t> bytes;
        std::string reason;
        if (!ReadWholeFile(file, bytes, reason)) return std::nullopt;
        return bytes.size();
    }
    if (!IsLocalFileName(file)) return std::nullopt;
    std::error_code error;
    const std::filesystem::path path = PathOfName(file);
    // The overloads taking an error code do not throw. A directory or a pipe is not a regular file
    // and has no size to report.
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    const uintmax_t size = std::filesystem::file_size(path, error);
    // On failure file_size returns the largest uintmax_t, so the error must be looked at before
    // the size is used.
    if (error) return std::nullopt;
    return size;
}

// The sum is 64 bits wide, so many long delays cannot overflow it; a frame without a delay adds 0.
int64_t TotalDelay(const FileGlance &file) {
    int64_t total = 0;
    for (const FrameGlance &f : file.frames) {
        total += f.tags.delay.value_or(0);
    }
    return total;
}

std::string GlanceText(const std::string &shownName, const FileGlance &file,
                       const std::optional<int32_t> &loopCount, const std::optional<std::string> &comment) {
    // Without a header the version and screen are skipped, and the frame count follows the name's
    // colon directly.
    std::string text = shownName + ":";
    if (file.haveHeader) {
        text += " " + file.version + ", screen " + std::to_string(file.width) + " x " +
                std::to_string(file.height) + ",";
    }
    text += " " + Plural(file.frames.size(), "frame", "frames") + ", " + Seconds(TotalDelay(file)) + " in all, " +
            LoopWords(loopCount);
    if (file.fileSize) text += ", " + Plural(*file.fileSize, "byte", "bytes");
    text += "\n";
    if (comment) text += "  comment: \"" + ShownText(*comment, "\"\\") + "\"\n";
    for (size_t k = 0; k < file.frames.size(); ++k) text += FrameLine(k + 1, file.frames[k]);
    return text;
}
