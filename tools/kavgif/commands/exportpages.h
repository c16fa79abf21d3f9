// What the export command's parts share: its options, a page's picture
// read from its tags, its file made and put in place, and the three ways
// pages go out (one by one, in parallel, drawn on the screen).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "abi/gifformat.h"
#include "host/hostdoc.h"
#include "lzw/lzw.h"
#include "output/outputbatch.h"
#include "output/outputfile.h"
#include "pagetags/pagetags.h"
#include "pictures/pagepng.h"
#include "pictures/pixelbudget.h"

class HeldFolder;
class WorkerPool;

namespace exporting {

// Deflate's level when --level is not given: a fast one, as the rows of a
// palette picture compress well at any level and most of the time of an
// export is spent there.
constexpr int DefaultLevel = 2;
// The page's LZW bytes are read from the driver in pieces of this size.
constexpr int32_t ReadPiece = 64 * 1024;

// The most pages -j lets be in flight: each is held whole in memory.
constexpr unsigned MaxJobs = 1024;
// The page files of `export all` put in place together, each held open
// until then (two descriptors on POSIX systems: the file and its folder):
// enough to share the waits for the disk, few enough for the usual limit
// of open files. Under a lower limit a batch is put in place early.
constexpr size_t BatchFiles = 64;
// The most threads that sync a batch at once.
constexpr unsigned MaxSyncThreads = 8;

struct ExportOptions {
    bool rgb = false;
    bool composite = false;  // the screen as shown after each frame, RGBA
    int level = DefaultLevel;
    unsigned jobs = 1;  // pages in flight for all: read, encoded on as many threads, written
    // Where a page is written as it is read (one page, or -j 1), the threads
    // that deflate the pieces of its rows; null for none.
    WorkerPool *deflaters = nullptr;
    PixelBudget budget;
};

// The PNG's bytes go to the output file as they come.
class OutputSink : public PngSink {
public:
    explicit OutputSink(OutputFile &file) : file_(file) {}
    bool Put(const uint8_t *data, size_t size, std::string &reason) override {
        return file_.Append(data, size, reason);
    }

private:
    OutputFile &file_;
};

// The page's tags into `info`. `report` runs before any message, so that a
// parallel export first writes out and reports the pages before this one.
// 0, or 1 after the reason was printed.
int ReadPagePicture(HostPage &page, const char *in, int32_t pageNumber, const ExportOptions &options,
                    PagePicture &info, const std::function<void()> &report);
// The same, the page's tags read through the carrier left in `tags`.
int ReadPagePicture(HostPage &page, const char *in, int32_t pageNumber, const ExportOptions &options,
                    PagePicture &info, const std::function<void()> &report, PageData &tags);

// A page file's leaf name, page-NNN.png, and its name as it is said.
std::string PageLeaf(int32_t pageNumber);
std::string PageFileName(const HeldFolder &folder, int32_t pageNumber);
// Says OUT cannot be written, and why: 1.
int WriteFailed(const std::string &out, const std::string &reason);

// What is said of a page once its PNG is made.
struct Written {
    int32_t number = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    LzwStatus status = LzwStatus::Ok;
    uint64_t decoded = 0;
};
Written WrittenOf(const PagePicture &info, LzwStatus status, uint64_t decoded);
// What is said of a page whose PNG is in place: 0, or 1 for a damaged one.
int ReportWritten(const char *in, const Written &page, const std::string &out);
// Whether a page written whole is said (not with --quiet); a damaged one
// always is.
void SayPagesWritten(bool say);

// Runs before any message of a page of `export all`: the pages before it
// are put in place and reported first. Nothing for a single page.
void Speak(OutputBatch *batch);
// The page's file, made; null after the reason was printed (see
// exportpage.cpp).
std::unique_ptr<OutputFile> MakePageFile(const std::string &out, const HeldFolder *folder, const std::string &leaf,
                                         OutputBatch *batch);
// The page's complete file into place, and what is said of it. 0, or 1.
int PlacePageFile(std::unique_ptr<OutputFile> file, const char *in, const Written &page, const std::string &out,
                  OutputBatch *batch);
// Whether DIR of `export all` still names the folder its pages go to;
// says so when it does not.
bool FolderStays(const HeldFolder &folder, const char *out, int32_t next, OutputBatch *batch);

// The colours a composited frame's indexes name: its colour map, black
// past it; without one the index as a grey level, as Pillow shows such a
// frame (import draws a GIF's frames so too).
std::vector<uint8_t> CompositePalette(const std::vector<uint16_t> &colorMap);

// One page to OUT as it is read (exportpage.cpp); every page to DIR with
// `jobs` pages in flight (exportparallel.cpp); frames drawn on the logical
// screen (exportcomposite.cpp). Each 0, or 1 after the reason was printed.
int ExportPage(const HostDocument &doc, const char *in, int32_t pageNumber, const std::string &out,
               const ExportOptions &options, const HeldFolder *folder, OutputBatch *batch);
int ExportAllPages(const HostDocument &doc, const char *in, const char *out, int32_t pages, const HeldFolder &folder,
                   const ExportOptions &options, unsigned jobs);
int ExportComposite(const HostDocument &doc, const char *in, const GifHeader &header, int32_t last,
                    const HeldFolder *folder, const char *out, const ExportOptions &options);

}  // namespace exporting
