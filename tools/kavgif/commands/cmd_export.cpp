// kavgif export IN.gif PAGE OUT.png, kavgif export IN.gif all DIR: pages as
// PNG files, decoded by the host's LZW codec from the bytes and tags the
// driver hands out: palette PNGs of the page's colour map and indexes (or
// grey, or with --rgb 8-bit RGB), each row deflated and written as it
// decodes.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "abi/hosttags.h"
#include "commands/commands.h"
#include "commands/exportpages.h"
#include "files/hostfiles.h"
#include "files/partfile.h"
#include "host/errortext.h"
#include "host/hostdoc.h"
#include "os/showntext.h"
#include "os/workerpool.h"
#include "pictures/composite.h"
#include "platform/platform.h"

using namespace exporting;

namespace {

// Pages first to last, each as the command decodes it (alone; for
// --composite, `screen` given, drawn on the screen beside the largest part
// of a page so far that a disposal keeps to put back), within the pixel
// budget, from the sizes the tags state, before anything is decoded or
// written. A page without a picture is left to the export to name. 0, or 1
// after the refusal was printed.
int CheckBudget(const HostDocument &doc, const char *in, int32_t first, int32_t last,
                const GifScreenDescriptor *screen, const PixelBudget &budget) {
    std::string refusal;
    if (screen && !budget.Allows({{screen->width, screen->height}}, refusal)) {
        std::fprintf(stderr, "kavgif: %s: its logical screen: %s\n", ShownName(in).c_str(), refusal.c_str());
        return 1;
    }
    PixelArea kept{0, 0};
    for (int32_t k = first; k <= last; ++k) {
        HostPage page(doc, k, 0);
        if (page.Opened() != 0) continue;
        TagList *tags = page.Tags();
        CompositeFrame frame;
        frame.width = static_cast<uint32_t>(std::max(TagValueOr(tags, TagImageWidth, 0), 0));
        frame.height = static_cast<uint32_t>(std::max(TagValueOr(tags, TagImageLength, 0), 0));
        const PixelArea own{frame.width, frame.height};
        if (!screen) {
            if (budget.Allows({own}, refusal)) continue;
            std::fprintf(stderr, "kavgif: %s: page %d: %s\n", ShownName(in).c_str(), k, refusal.c_str());
            return 1;
        }
        frame.left = TagValueOr(tags, TagXPosition, 0);
        frame.top = TagValueOr(tags, TagYPosition, 0);
        if (TagValueOr(tags, TagDisposal, 0) >= 3) {
            const ScreenCompositor::Box box = ScreenCompositor::Clip(screen->width, screen->height, frame);
            const PixelArea area{box.x1 - box.x0, box.y1 - box.y0};
            if (area.width * area.height > kept.width * kept.height) kept = area;
        }
        if (budget.Allows({{screen->width, screen->height}, kept, own}, refusal)) continue;
        std::fprintf(stderr, "kavgif: %s: page %d drawn on its logical screen: %s\n", ShownName(in).c_str(), k, refusal.c_str());
        return 1;
    }
    return 0;
}

// --rgb, --level and -j into `options`: 0, or 2 after the reason was printed.
int ParseExportOptions(const Arguments &args, ExportOptions &options) {
    options.rgb = args.Has("--rgb");
    options.composite = args.Has("--composite");
    if (options.rgb && options.composite) {
        std::fprintf(stderr, "kavgif: export: --composite writes RGBA PNGs, and takes no --rgb\n");
        return 2;
    }
    if (const char *level = args.Value("--level")) {
        if (level[0] < '0' || level[0] > '9' || level[1] != '\0') {
            std::fprintf(stderr, "kavgif: export: --level takes 0 to 9, not '%s'\n", level);
            return 2;
        }
        options.level = level[0] - '0';
    }
    options.jobs = std::min(platform::UsableProcessorCount(), MaxJobs);
    if (const char *jobs = args.Value("-j")) {
        char *end = nullptr;
        const unsigned long n = std::strtoul(jobs, &end, 10);
        if (jobs[0] < '0' || jobs[0] > '9' || *end != '\0' || n < 1 || n > MaxJobs) {
            std::fprintf(stderr, "kavgif: export: -j takes 1 to %u, not '%s'\n", MaxJobs, jobs);
            return 2;
        }
        options.jobs = static_cast<unsigned>(n);
    }
    return 0;
}

// Whether OUT's name says another format than the PNG it gets (an
// extension other than .png, of any case): the PNG is written all the
// same, as a user may name files as they like, and the user is told.
bool NamesAnotherFormat(const char *out) {
    const std::string extension = PathOfName(out).filename().extension().u8string();
    if (extension.empty()) return false;
    std::string lower;
    for (const char c : extension) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower != ".png";
}

// Page files that an earlier export all left in DIR past this file's pages
// stay, as they were: said once, so that nobody takes them for this file's.
void NoteEarlierPages(const char *out, int32_t pages) {
    std::error_code error;
    int32_t count = 0, lowest = 0, highest = 0;
    for (std::filesystem::directory_iterator it(PathOfName(out), error), end; !error && it != end; it.increment(error)) {
        const std::string leaf = it->path().filename().u8string();
        if (leaf.size() < 12 || leaf.compare(0, 5, "page-") != 0) continue;
        const int32_t number = ParsePageNumber(leaf.substr(5, leaf.size() - 9).c_str());
        if (number <= pages || PageLeaf(number) != leaf) continue;
        ++count;
        lowest = count == 1 ? number : std::min(lowest, number);
        highest = std::max(highest, number);
    }
    if (count == 0) return;
    std::string range = count == 1 ? PageLeaf(lowest) : PageLeaf(lowest) + " to " + PageLeaf(highest);
    if (highest - lowest + 1 != count) range += ", not all of them";
    std::fprintf(stderr, "kavgif: %s: note: %d page file%s of an earlier export left in it (%s), past this file's %d page%s\n",
                 ShownName(out).c_str(), count, count == 1 ? "" : "s", range.c_str(), pages, pages == 1 ? "" : "s");
}

}  // namespace

int CommandExport(const LoadedDriver &driver, const Arguments &args) {
    const char *in = args.operands[0];
    const char *which = args.operands[1];
    const char *out = args.operands[2];
    ExportOptions options;
    if (const int usage = ParseExportOptions(args, options)) return usage;
    if (!options.budget.Load("export")) return 2;
    const bool all = std::strcmp(which, "all") == 0;
    const int32_t pageNumber = all ? 0 : ParsePageNumber(which);
    if (!all && pageNumber == 0) {
        std::fprintf(stderr, "kavgif: %s is neither a page number (1, 2, ...) nor all\n", ShownName(which).c_str());
        return 2;
    }
    if (all && IsStandardStream(out)) {
        std::fprintf(stderr, "kavgif: export all writes a directory of files, not standard output\n");
        return 2;
    }
    if (!all && !IsStandardStream(out) && NamesAnotherFormat(out)) {
        std::fprintf(stderr, "kavgif: export: note: %s gets a PNG, whatever its extension says: export writes PNG only\n",
                     ShownName(out).c_str());
    }
    SayPagesWritten(!args.Has("--quiet"));
    HostDocument doc(driver);
    // The screen --composite draws on is in no tag: it comes from the
    // header bytes the open read.
    if (options.composite) doc.KeepFileHead();
    const int rc = doc.OpenForReading(in);
    if (rc != 0) return ReportOpenFailure(in, "cannot open", rc, doc.FileNote());
    GifHeader header;
    const FileHead &head = doc.KeptFileHead();
    if (options.composite && !GifHeader::Parse(head.bytes, head.length, header)) {
        std::fprintf(stderr, "kavgif: %s: its logical screen was not read\n", ShownName(in).c_str());
        return 1;
    }
    const int32_t pages = doc.PageCount();
    if (!all && pageNumber > pages) {
        std::fprintf(stderr, "kavgif: %s: has %d page(s), no page %d\n", ShownName(in).c_str(), pages, pageNumber);
        NoteStream(doc, in);
        return 1;
    }
    // --composite draws every page up to the one it writes.
    const int32_t first = all || options.composite ? 1 : pageNumber;
    const int32_t last = all ? pages : pageNumber;
    if (CheckBudget(doc, in, first, last, options.composite ? &header.screen : nullptr, options.budget) != 0) {
        NoteStream(doc, in);
        return 1;
    }
    // A page written as it is read has its rows deflated on -j threads.
    const bool streamed = !all || options.jobs == 1 || pages <= 1;
    std::unique_ptr<WorkerPool> deflaters;
    if (streamed && options.jobs > 1) {
        deflaters = std::make_unique<WorkerPool>(options.jobs);
        options.deflaters = deflaters.get();
    }
    if (!all) {
        if (options.composite) return ExportComposite(doc, in, header, pageNumber, nullptr, out, options) | NoteStream(doc, in);
        const int exported = ExportPage(doc, in, pageNumber, out, options, nullptr, nullptr);
        return exported | NoteStream(doc, in);
    }
    // DIR is held from here on: every page file is made in the folder it
    // names now.
    HeldFolder folder;
    std::string reason;
    if (!folder.Open(PathOfName(out), reason)) {
        std::fprintf(stderr, "kavgif: %s: cannot make or open the directory: %s\n", ShownName(out).c_str(), reason.c_str());
        return 1;
    }
    if (options.composite) {
        const int exported = ExportComposite(doc, in, header, pages, &folder, out, options);
        NoteEarlierPages(out, pages);
        return exported | NoteStream(doc, in);
    }
    int result = 0;
    if (!streamed) {
        const unsigned jobs = std::min(options.jobs, static_cast<unsigned>(pages));
        // The stream's note after every page's message.
        const int exported = ExportAllPages(doc, in, out, pages, folder, options, jobs);
        NoteEarlierPages(out, pages);
        return exported | NoteStream(doc, in);
    }
    OutputBatch batch(BatchFiles, 0);
    bool stays = true;
    for (int32_t k = 1; k <= pages && stays; ++k) {
        stays = FolderStays(folder, out, k, &batch);
        if (stays) result |= ExportPage(doc, in, k, PageFileName(folder, k), options, &folder, &batch);
    }
    batch.Flush();
    if (stays) stays = FolderStays(folder, out, pages + 1, nullptr);
    if (!stays) result |= 1;
    result |= batch.Result();
    if (stays) NoteEarlierPages(out, pages);
    return result | NoteStream(doc, in);
}
