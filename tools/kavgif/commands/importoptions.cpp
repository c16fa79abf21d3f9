/*
 * Turns import's arguments into an ImportOptions and tells which delay a frame gets from it.
 * ParseImportOptions hands the one delay option given to its own reader, and all three readers
 * append to the same list, so the later steps need not know which was used. The first refusal ends
 * the parse with 2, with options read before it already stored. GivenDelay then looks frames up in
 * that list, where an empty list means that no option was given.
 */
#include "commands/importoptions.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "commands/helptext.h"
#include "files/hostfiles.h"
#include "os/showntext.h"

namespace {

// A whole number 0 to 65535, which the file's 16 bits hold, from `text`
// up to `end`; false for anything else.
bool ParseShort(const char *text, const char *end, int32_t &value) {
    // At most five characters, so n stays at or below 99999 and cannot overflow before the check
    // against 65535. "00004" is read as 4, while "000004" and an empty piece are refused.
    if (text == end || end - text > 5) return false;
    int32_t n = 0;
    for (const char *p = text; p != end; ++p) {
        if (*p < '0' || *p > '9') return false;
        n = n * 10 + (*p - '0');
    }
    if (n > 65535) return false;
    value = n;
    return true;
}

// Returns 2, so a caller can print the reason and fail in one return statement.
int Refuse(const std::string &message) {
    std::fprintf(stderr, "kavgif: import: %s\n", message.c_str());
    return 2;
}

// "4,4,10": one delay or a list of them.
int ParseDelayList(const char *text, std::vector<int32_t> &delays) {
    // Each pass takes the piece up to the next comma or the end of the text. An empty piece, as in
    // "4,,10" or after the last comma of "4,", fails in ParseShort and refuses the whole list.
    const char *at = text;
    for (;;) {
        const char *comma = std::strchr(at, ',');
        const char *end = comma ? comma : at + std::strlen(at);
        int32_t value = 0;
        if (!ParseShort(at, end, value)) {
            return Refuse("--delay takes hundredths of a second, 0 to 65535, one or a list joined by commas "
                          "(4,4,10), not '" + ShownName(text) + "'");
        }
        delays.push_back(value);
        if (!comma) return 0;
        at = comma + 1;
    }
}

// A delay a line; blank lines and spaces around a number are let be.
int ReadDelayFile(const char *name, std::vector<int32_t> &delays) {
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!ReadWholeFile(name, bytes, reason)) return Refuse("cannot read " + ShownName(name) + ": " + reason);
    const std::string text(bytes.begin(), bytes.end());
    size_t line = 0, at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        // Blank lines are counted too, so the number in a refusal is the line's place in the file,
        // from 1.
        ++line;
        size_t first = at, last = end;
        while (first < last && std::strchr(" \t\r", text[first])) ++first;
        while (last > first && std::strchr(" \t\r", text[last - 1])) --last;
        int32_t value = 0;
        if (first != last && !ParseShort(text.data() + first, text.data() + last, value)) {
            return Refuse(ShownName(name) + ":" + std::to_string(line) +
                          ": a delay is hundredths of a second, 0 to 65535, not '" +
                          ShownName(text.substr(first, last - first).c_str()) + "'");
        }
        if (first != last) delays.push_back(value);
        // For a last line without a newline, end is the text's size, so this goes one past it and
        // the loop stops.
        at = end + 1;
    }
    // An empty list would later read as "no delay option given", so a file of blank lines is
    // refused here.
    if (delays.empty()) return Refuse(ShownName(name) + " holds no delays");
    return 0;
}

// --fps F: the delay of a frame, 100 / F hundredths of a second rounded to
// the nearest, at least 1 (a delay of 0 is shown as the viewer likes).
int ParseFps(const char *text, std::vector<int32_t> &delays) {
    char *end = nullptr;
    // Cleared first because strtod tells of a number out of range through errno and leaves it
    // alone on success.
    errno = 0;
    const double fps = std::strtod(text, &end);
    if (end == text || *end != '\0' || errno != 0 || !(fps > 0) || !std::isfinite(fps) ||
        100.0 / fps > 65535.5) {
        return Refuse("--fps takes frames a second, a number above 0 (at least 100/65535), not '" +
                      ShownName(text) + "'");
    }
    // 30 frames a second give 3.33 and so 3; 40 give 2.5, rounded up to 3; 300 give 0.33, which
    // rounds to 0 and is raised to 1.
    const double delay = std::floor(100.0 / fps + 0.5);
    delays.push_back(delay < 1 ? 1 : static_cast<int32_t>(delay));
    return 0;
}

}  // namespace

int ParseImportOptions(const Arguments &args, ImportOptions &options) {
    for (size_t k = 0; k < args.given.size(); ++k) {
        const char *name = args.given[k]->name;
        if (std::strcmp(name, "-o") == 0 || std::strcmp(name, "--output") == 0) options.out = args.values[k];
    }
    const char *delay = args.Value("--delay");
    const char *delayFile = args.Value("--delay-file");
    const char *fps = args.Value("--fps");
    if ((delay != nullptr) + (delayFile != nullptr) + (fps != nullptr) > 1) {
        return Refuse("give one of --delay, --delay-file and --fps");
    }
    int rc = 0;
    if (delay) rc = ParseDelayList(delay, options.delays);
    if (delayFile) rc = ReadDelayFile(delayFile, options.delays);
    if (fps) rc = ParseFps(fps, options.delays);
    if (rc != 0) return rc;
    if (const char *loop = args.Value("--loop")) {
        int32_t value = 0;
        if (!ParseShort(loop, loop + std::strlen(loop), value)) {
            return Refuse("--loop takes 0 to 65535, not '" + ShownName(loop) + "'");
        }
        options.loop = value;
    }
    if (const char *level = args.Value("--optimize")) {
        if (std::strlen(level) != 1 || level[0] < '0' || level[0] > '3') {
            return Refuse("--optimize takes a level 0 to 3, not '" + ShownName(level) + "'");
        }
        options.optimize = level[0] - '0';
    }
    return 0;
}

// With delays 4, 4, 10, frame 2 gets 10 and so does frame 7; a single delay serves every frame the
// same way. The empty list has to be dealt with first, since size() - 1 would wrap around on it.
std::optional<int32_t> GivenDelay(const ImportOptions &options, size_t index) {
    if (options.delays.empty()) return std::nullopt;
    return options.delays[std::min(index, options.delays.size() - 1)];
}
