/*
 * Prints what the loaded driver says it can write, as an indented listing on standard output. The
 * command fetches two driver entries, one for the number of sub-formats and one that describes a
 * sub-format by index, then walks the indexes. Each description lists its compressions, and the
 * same entry is called again for each of them to get its tag defaults. Any failing call ends the
 * command with 1, after whatever was already printed.
 */
#include <cstdio>
#include <string>

#include "abi/tags.h"
#include "commands/commands.h"
#include "loader/entrytypes.h"
#include "tags/vudorede_ext.h"

namespace {

// The defaults' tags a reader knows by name; the others are the host's own.
struct TagName {
    uint32_t tag;
    const char *name;
};
constexpr TagName DefaultTagNames[] = {{TagCompression, "compression"},
                                       {TagSamplesPerPixel, "samples per pixel"},
                                       {TagBitsPerSample, "bits per sample"},
                                       {TagPhotometric, "photometric"}};

// "bits per sample (258) = 1", or "host tag 1687 = 1".
std::string DefaultText(uint32_t tag, uint32_t value) {
    for (const TagName &t : DefaultTagNames) {
        if (t.tag == tag) return std::string(t.name) + " (" + std::to_string(tag) + ") = " + std::to_string(value);
    }
    return "host tag " + std::to_string(tag) + " = " + std::to_string(value);
}


// One line per compression: its name and code, then the tag defaults a page
// written in it must carry.
bool PrintCompressions(FormatNameProc formatName, int index, const KavtSubFormatInfo &row) {
    for (uint32_t c = 0; c < row.compressionCount; ++c) {
        KavtSubFormatInfo info{};
        // The zeros stand where the name buffer and its size go, as only the info record is wanted
        // here; c selects the compression whose defaults are filled in.
        const int rc = formatName(index, 0, 0, reinterpret_cast<intptr_t>(&info), c);
        if (rc < 0) {
            std::fprintf(stderr, "kavgif: no tag defaults for sub-format %d: %d\n", index, rc);
            return false;
        }
        std::printf("    %s (%u):", row.compressions[c].name, static_cast<unsigned>(row.compressions[c].code));
        // The count comes from the driver, so the second test keeps p within the room of the pairs
        // array.
        for (uint32_t p = 0; p < info.defaults.count && p < TagDefaultRoom; ++p) {
            std::printf("%s %s", p == 0 ? "" : ",",
                        DefaultText(info.defaults.pairs[p].tag, info.defaults.pairs[p].value).c_str());
        }
        std::printf("\n");
    }
    return true;
}

}  // namespace

int CommandFormats(const LoadedDriver &driver, const Arguments &) {
    const auto formatCount = driver.Entry<FormatCountProc>(SlotGetFormatCount);
    const auto formatName = driver.Entry<FormatNameProc>(SlotGetFormatName);
    int16_t count = 0;
    const int n = formatCount(0, 0, &count);
    // The result is a count or an error code, so zero and negative values both stop here.
    if (n <= 0) {
        std::fprintf(stderr, "kavgif: the driver describes no formats (%d)\n", n);
        return 1;
    }
    for (int i = 0; i < n; ++i) {
        char name[KavtTextRoom];
        KavtSubFormatInfo info{};
        const int rc = formatName(i, reinterpret_cast<intptr_t>(name), sizeof name,
                                  reinterpret_cast<intptr_t>(&info), 0);
        if (rc < 0) {
            std::fprintf(stderr, "kavgif: KavGifGetFormatName(%d) failed: %d\n", i, rc);
            return 1;
        }
        // The heading is taken from the first sub-format's record alone.
        if (i == 0) std::printf("%s  %s\n", info.formatName, info.pattern);
        std::printf("  %-14s code 0x%X\n", name, static_cast<unsigned>(info.code));
        if (!PrintCompressions(formatName, i, info)) return 1;
    }
    return 0;
}
