// kavgif export IN.gif PAGE OUT.png, kavgif export IN.gif all DIR: pages as
// PNG files, decoded by the host's LZW codec from the bytes and tags the
// driver hands out: palette PNGs of the page's colour map and indexes (or
// grey, or with --rgb 8-bit RGB), each row deflated and written as it
// decodes.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "abi/errors.h"
#include "abi/hosttags.h"
#include "commands/commands.h"
#include "pictures/composite.h"
#include "host/errortext.h"
#include "host/gifpages.h"
#include "io/headtable.h"
#include "host/hostdoc.h"
#include "lzw/lzw.h"
#include "files/hostfiles.h"
#include "output/outputbatch.h"
#include "output/outputfile.h"
#include "pictures/pixelbudget.h"
#include "platform/platform.h"
#include "pictures/pngwriter.h"
#include "os/showntext.h"
#include "os/workerpool.h"

namespace {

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

// The colour of each index: the colour map's entry, 16-bit values narrowed
// to bytes; without a colour map the grey level the photometric value
// gives (0 white is zero, 1 black is zero, otherwise the index itself).
std::vector<uint8_t> Palette(const std::vector<uint16_t> &colorMap, int bits, int32_t photometric) {
    std::vector<uint8_t> rgb(3 * 256, 0);  // an index past the map shows black
    const std::vector<uint32_t> colours = ColorMapColours(colorMap);
    if (!colours.empty()) {
        for (size_t k = 0; k < colours.size() && k < 256; ++k) {
            for (size_t c = 0; c < 3; ++c) rgb[3 * k + c] = static_cast<uint8_t>(colours[k] >> (16 - 8 * c));
        }
        return rgb;
    }
    const int top = (1 << bits) - 1;
    for (int k = 0; k < 256; ++k) {
        int level = k;
        if (photometric == PhotometricBlackIsZero || photometric == PhotometricWhiteIsZero) {
            level = k > top ? 255 : 255 * k / top;
            if (photometric == PhotometricWhiteIsZero) level = 255 - level;
        }
        std::memset(&rgb[3 * static_cast<size_t>(k)], level, 3);
    }
    return rgb;
}

// How a page's indexes become a PNG: its form and, for each index, the
// samples written (one, or three for RGB).
struct PageForm {
    PngFormat png;
    std::vector<uint8_t> samples;  // 256 x the samples of a pixel
};

// A page with a colour map is a palette PNG of its map at the page's depth,
// its indexes as they are; without one a grey PNG of the levels the
// photometric value gives, at the page's depth where those levels are the
// depth's own, else at 8 bits; with --rgb an 8-bit RGB PNG of the colours.
// A palette page's transparent index becomes the PNG's tRNS.
PageForm FormOf(const std::vector<uint16_t> &colorMap, int bits, int32_t photometric, bool rgb,
                const std::optional<int32_t> &transparent) {
    PageForm form;
    const std::vector<uint8_t> colours = Palette(colorMap, bits, photometric);
    if (rgb) {
        form.png.colour = PngColour::Rgb;
        form.png.bitDepth = 8;
        form.samples = colours;
        return form;
    }
    form.samples.resize(256);
    const size_t entries = colorMap.size() / 3;
    if (entries > 0) {
        const size_t used = std::min(entries, size_t{1} << bits);
        form.png.colour = PngColour::Palette;
        form.png.bitDepth = PngDepthForBits(bits);
        form.png.palette.assign(colours.begin(), colours.begin() + static_cast<std::ptrdiff_t>(3 * used));
        // A PNG holds no index past its palette (a 1-bit page's stream can
        // still name 2 and 3): such pixels take index 0.
        for (size_t k = 0; k < 256; ++k) form.samples[k] = static_cast<uint8_t>(k < used ? k : 0);
        if (transparent && *transparent >= 0 && static_cast<size_t>(*transparent) < used) {
            form.png.alpha.assign(static_cast<size_t>(*transparent) + 1, 255);
            form.png.alpha.back() = 0;
        }
        return form;
    }
    form.png.colour = PngColour::Grey;
    const bool ramp = photometric == PhotometricBlackIsZero || photometric == PhotometricWhiteIsZero;
    if (ramp && PngDepthForBits(bits) == bits) {
        // A reader spreads a sample of `bits` bits over 0 .. 255 as the
        // grey levels above do.
        const int top = (1 << bits) - 1;
        form.png.bitDepth = bits;
        for (int k = 0; k < 256; ++k) {
            const int level = std::min(k, top);
            form.samples[k] = static_cast<uint8_t>(photometric == PhotometricWhiteIsZero ? top - level : level);
        }
        return form;
    }
    form.png.bitDepth = 8;
    for (size_t k = 0; k < 256; ++k) form.samples[k] = colours[3 * k];
    return form;
}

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

// Rows of indexes into PNG rows. An interlaced page is held as its plane
// of indexes until the stream ends; any other goes out row by row as it
// decodes. Rows the stream never reached are index 0.
class PageRows {
public:
    PageRows(const PageForm &form, PngWriter &writer, bool interlaced)
        : form_(form), writer_(writer), width_(form.png.width), height_(form.png.height),
          channels_(form.png.colour == PngColour::Rgb ? 3 : 1), interlaced_(interlaced),
          indexes_(interlaced ? static_cast<size_t>(width_) * height_ : width_, 0),
          samples_(static_cast<size_t>(width_) * channels_) {}

    static void Take(void *context, uint32_t row, const uint8_t *pixels, uint32_t count) {
        auto *self = static_cast<PageRows *>(context);
        if (self->failed_) return;
        if (!self->interlaced_) {
            if (row != self->written_) return;  // the decoder gives rows in order, once each
            self->Put(pixels, count);
            return;
        }
        const uint32_t y = LzwInterlacedRow(row, self->height_);
        if (y < self->height_) std::memcpy(&self->indexes_[static_cast<size_t>(y) * self->width_], pixels, count);
    }

    // Every row not yet written, then the end of the PNG.
    bool Finish(std::string &reason) {
        while (!failed_ && written_ < height_) {
            const uint8_t *row = interlaced_ ? &indexes_[static_cast<size_t>(written_) * width_] : nullptr;
            Put(row, row ? width_ : 0);
        }
        if (failed_) {
            reason = reason_;
            return false;
        }
        return writer_.Finish(reason);
    }
    bool Failed(std::string &reason) const {
        if (failed_) reason = reason_;
        return failed_;
    }

private:
    void Put(const uint8_t *pixels, uint32_t count) {
        const uint8_t *table = form_.samples.data();
        uint8_t *out = samples_.data();
        if (channels_ == 1) {
            for (uint32_t x = 0; x < count; ++x) out[x] = table[pixels[x]];
            std::memset(out + count, table[0], width_ - count);
        } else {
            for (uint32_t x = 0; x < count; ++x) std::memcpy(out + 3 * x, table + 3 * pixels[x], 3);
            for (uint32_t x = count; x < width_; ++x) std::memcpy(out + 3 * x, table, 3);
        }
        ++written_;
        if (!writer_.Row(out, reason_)) failed_ = true;
    }

    const PageForm &form_;
    PngWriter &writer_;
    uint32_t width_;
    uint32_t height_;
    uint32_t channels_;
    bool interlaced_;
    std::vector<uint8_t> indexes_;  // an interlaced page's plane, else unused
    std::vector<uint8_t> samples_;
    uint32_t written_ = 0;
    bool failed_ = false;
    std::string reason_;
};

// What a page's tags say of its picture, read before its bytes.
struct PageInfo {
    int32_t number = 0;
    int32_t bits = 0;
    bool interlaced = false;
    PageForm form;
};

// The page's tags into `info`. `report` runs before any message, so that a
// parallel export first writes out and reports the pages before this one.
// 0, or 1 after the reason was printed.
template <class BeforeReport>
int ReadPageInfo(HostPage &page, const char *in, int32_t pageNumber, const ExportOptions &options, PageInfo &info,
                 BeforeReport report) {
    if (page.Opened() != 0) return report(), ReportFailure(in, "cannot open a page", page.Opened());
    TagList *tags = page.Tags();
    const int32_t bits = TagValueOr(tags, TagBitsPerSample, 0);
    const int32_t width = TagValueOr(tags, TagImageWidth, 0);
    const int32_t height = TagValueOr(tags, TagImageLength, 0);
    const int32_t photometric = TagValueOr(tags, TagPhotometric, PhotometricPalette);
    if (bits < 1 || bits > 8 || width < 1 || height < 1 || width > 65535 || height > 65535) {
        report();
        std::fprintf(stderr, "kavgif: %s: page %d: %d x %d pixels of %d bits per sample: no picture to export\n",
                     ShownName(in).c_str(), pageNumber, width, height, bits);
        return 1;
    }
    std::vector<uint16_t> colorMap;
    const int mapRc = ReadColorMap(tags, colorMap);
    if (mapRc != 0) return report(), ReportFailure(in, "cannot read a page", mapRc);
    info.number = pageNumber;
    info.bits = bits;
    info.interlaced = TagValueOr(tags, TagCompression, CompressionLzw) == CompressionLzwInterlaced;
    info.form = FormOf(colorMap, bits, photometric, options.rgb, OptionalTagValue(tags, TagTransparentIndex));
    info.form.png.width = static_cast<uint32_t>(width);
    info.form.png.height = static_cast<uint32_t>(height);
    return 0;
}

// A page's LZW bytes into PNG bytes for a sink.
class PageEncoder {
public:
    PageEncoder(const PageInfo &info, PngSink &sink, int level, WorkerPool *deflaters)
        : info_(info), writer_(sink, level, deflaters), rows_(info.form, writer_, info.interlaced),
          decoder_(LzwCodeSizeForBits(info.bits), info.form.png.width, info.form.png.height, PageRows::Take,
                   &rows_) {}

    bool Begin(std::string &reason) { return writer_.Begin(info_.form.png, reason); }
    // False once the PNG cannot be written, with the reason.
    bool Feed(const uint8_t *data, size_t size, std::string &reason) {
        if (!decoder_.Ended()) decoder_.Feed(data, size);
        return !rows_.Failed(reason);
    }
    bool Finish(std::string &reason) {
        status_ = decoder_.Finish();
        return rows_.Finish(reason);
    }
    LzwStatus Status() const { return status_; }
    uint64_t PixelsDecoded() const { return decoder_.PixelsDecoded(); }

private:
    const PageInfo &info_;
    PngWriter writer_;
    PageRows rows_;
    LzwDecoder decoder_;
    LzwStatus status_ = LzwStatus::Ok;
};

std::string PageLeaf(int32_t pageNumber) {
    char name[32];
    std::snprintf(name, sizeof name, "page-%03d.png", pageNumber);
    return name;
}

// A page file's name as it is said: DIR/page-NNN.png.
std::string PageFileName(const HeldFolder &folder, int32_t pageNumber) {
    return NarrowPathName(folder.Path() / PageLeaf(pageNumber));
}

int WriteFailed(const std::string &out, const std::string &reason) {
    std::fprintf(stderr, "kavgif: %s: cannot write the file: %s\n", ShownName(out).c_str(), reason.c_str());
    return 1;
}

// What is said of a page once its PNG is made.
struct Written {
    int32_t number = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    LzwStatus status = LzwStatus::Ok;
    uint64_t decoded = 0;
};

Written WrittenOf(const PageInfo &info, LzwStatus status, uint64_t decoded) {
    return Written{info.number, info.form.png.width, info.form.png.height, status, decoded};
}

// What is said of a page whose PNG is in place: 0, or 1 for a damaged one.
int ReportWritten(const char *in, const Written &page, const std::string &out) {
    if (page.status != LzwStatus::Ok) {
        std::fprintf(stderr, "kavgif: %s: page %d is damaged: %s; %llu of %llu pixels decoded, written to %s\n",
                     ShownName(in).c_str(), page.number, LzwStatusText(page.status),
                     static_cast<unsigned long long>(page.decoded),
                     static_cast<unsigned long long>(static_cast<uint64_t>(page.width) * page.height),
                     ShownName(out).c_str());
        return 1;
    }
    std::fprintf(ReportStream(out.c_str()), "%s: page %d: %u x %u written to %s\n", ShownName(in).c_str(), page.number,
                 page.width, page.height, ShownName(out).c_str());
    return 0;
}

// Runs before any message of a page of `export all`: the pages before it
// are put in place and reported first. Nothing for a single page.
void Speak(OutputBatch *batch) {
    if (batch) batch->Flush();
}

// The page's file, made; null after the reason was printed. In a batch the
// note on a replace waits until the pages before it are reported.
// A page of `export all` is made in the held folder, by its leaf name.
std::unique_ptr<OutputFile> MakePageFile(const std::string &out, const HeldFolder *folder, const std::string &leaf,
                                         OutputBatch *batch) {
    auto file = folder ? std::make_unique<OutputFile>(*folder, leaf, out) : std::make_unique<OutputFile>(out.c_str());
    if (batch) file->HoldNote();
    std::string reason;
    bool made = file->Create(reason);
    // Out of descriptors with files waiting: those go in place, and let
    // theirs go, before this one is tried again.
    if (!made && batch && !batch->Empty() && file->FailureCode() == KavErrNoResources) {
        batch->Flush();
        made = file->Create(reason);
    }
    if (!made) {
        Speak(batch);
        WriteFailed(out, reason);
        return nullptr;
    }
    if (batch && !file->Note().empty()) {
        batch->Flush();
        file->PrintNote();
    }
    return file;
}

// The page's complete file into place, and what is said of it: at once
// for a single page, with the batch's others in a batch. 0, or 1 after a
// failure or a damaged page was said (a batch's pages: in its Result).
int PlacePageFile(std::unique_ptr<OutputFile> file, const char *in, const Written &page, const std::string &out,
                  OutputBatch *batch) {
    const auto report = [in, page, out](bool placed, const std::string &reason) {
        return placed ? ReportWritten(in, page, out) : WriteFailed(out, reason);
    };
    if (batch) {
        batch->Add(std::move(file), report);
        return 0;
    }
    std::string reason;
    const bool placed = file->Commit(reason);
    return report(placed, reason);
}

// One page to OUT, each piece of its bytes decoded and written as it is
// read; with a batch (`export all`), put in place with the batch's others.
// 0, or 1 after the reason was printed; a page whose data does not decode
// to its end is written as far as it decoded, and is 1.
int ExportPage(const HostDocument &doc, const char *in, int32_t pageNumber, const std::string &out,
               const ExportOptions &options, const HeldFolder *folder, OutputBatch *batch) {
    HostPage page(doc, pageNumber, 0);
    PageInfo info;
    if (ReadPageInfo(page, in, pageNumber, options, info, [batch] { Speak(batch); }) != 0) return 1;
    std::unique_ptr<OutputFile> file = MakePageFile(out, folder, PageLeaf(pageNumber), batch);
    if (!file) return 1;
    OutputSink sink(*file);
    PageEncoder encoder(info, sink, options.level, options.deflaters);
    std::string reason;
    if (!encoder.Begin(reason)) return Speak(batch), WriteFailed(out, reason);
    std::vector<uint8_t> piece(ReadPiece);
    // Read to the page's end, though decoding may end before it: the
    // driver's failures come to light either way.
    for (;;) {
        size_t got = 0;
        const int rc = page.ReadSome(piece.data(), ReadPiece, got);
        if (rc != 0) return Speak(batch), ReportFailure(in, "cannot read a page", rc);
        if (got == 0) break;
        if (!encoder.Feed(piece.data(), got, reason)) return Speak(batch), WriteFailed(out, reason);
    }
    if (!encoder.Finish(reason)) return Speak(batch), WriteFailed(out, reason);
    return PlacePageFile(std::move(file), in, WrittenOf(info, encoder.Status(), encoder.PixelsDecoded()), out, batch);
}

// Whether DIR of `export all` still names the folder its pages go to.
// When it does not (someone moved it, or put a link or another folder in
// its place), the pages before `next` are put in place and reported, then
// that is said: the pages written are in the folder DIR named, and no more
// are made.
bool FolderStays(const HeldFolder &folder, const char *out, int32_t next, OutputBatch *batch) {
    if (folder.StillNamed()) return true;
    Speak(batch);
    std::fprintf(stderr,
                 "kavgif: %s: no longer names the directory the pages go to (it was moved, or replaced by a link "
                 "or another directory, while they were written): the pages before page %d are in the directory "
                 "it named, and no more are written\n",
                 out, next);
    return false;
}

// A page of a parallel export: read whole on the reading thread, decoded
// and compressed into memory on a worker, written out on the reading
// thread in page order. The tool's I/O table, which serves the temporary
// files of OutputFile, and the driver's document are the reading thread's
// alone; a worker touches nothing but its own page's bytes.
struct PageJob {
    PageInfo info;
    std::string out;
    std::string leaf;
    std::vector<uint8_t> lzw;  // let go once decoded
    std::vector<uint8_t> png;
    bool encoded = false;
    std::string reason;  // why the PNG could not be made
    LzwStatus status = LzwStatus::Ok;
    uint64_t decoded = 0;
    size_t ticket = 0;

    uint64_t Pixels() const { return uint64_t{info.form.png.width} * info.form.png.height; }
};

class MemorySink : public PngSink {
public:
    explicit MemorySink(std::vector<uint8_t> &bytes) : bytes_(bytes) {}
    bool Put(const uint8_t *data, size_t size, std::string &) override {
        bytes_.insert(bytes_.end(), data, data + size);
        return true;
    }

private:
    std::vector<uint8_t> &bytes_;
};

void EncodeJob(PageJob &job, int level) noexcept {
    try {
        MemorySink sink(job.png);
        PageEncoder encoder(job.info, sink, level, nullptr);
        job.encoded = encoder.Begin(job.reason) && encoder.Feed(job.lzw.data(), job.lzw.size(), job.reason) &&
                      encoder.Finish(job.reason);
        job.status = encoder.Status();
        job.decoded = encoder.PixelsDecoded();
    } catch (const std::bad_alloc &) {
        job.encoded = false;
        job.reason = "out of memory";
    }
    if (!job.encoded) std::vector<uint8_t>().swap(job.png);
    std::vector<uint8_t>().swap(job.lzw);
}

// The page's PNG to its file, put in place with the batch's others, and
// what is said of it, as ExportPage says it.
int WriteJob(const char *in, PageJob &job, const HeldFolder &folder, OutputBatch &batch) {
    if (!job.encoded) return Speak(&batch), WriteFailed(job.out, job.reason);
    std::unique_ptr<OutputFile> file = MakePageFile(job.out, &folder, job.leaf, &batch);
    if (!file) return 1;
    std::string reason;
    const bool written = file->Write(job.png, reason);
    std::vector<uint8_t>().swap(job.png);
    if (!written) return Speak(&batch), WriteFailed(job.out, reason);
    return PlacePageFile(std::move(file), in, WrittenOf(job.info, job.status, job.decoded), job.out, &batch);
}

unsigned SyncThreads(unsigned jobs) { return jobs > 1 ? std::min(jobs, MaxSyncThreads) : 0; }

// Every page to DIR with `jobs` pages in flight at most, and no more of
// them than the pixel budget holds together: read in order, encoded on
// `jobs` workers, written and reported in order, so that the files and
// messages are those of one page after the other. Each page must fit the
// budget alone (CheckBudget).
int ExportAllPages(const HostDocument &doc, const char *in, const char *out, int32_t pages, const HeldFolder &folder,
                   const ExportOptions &options, unsigned jobs) {
    // Declared before the pool: its threads are joined before the pages
    // they work on go.
    std::deque<std::unique_ptr<PageJob>> pending;
    WorkerPool pool(jobs);
    OutputBatch batch(BatchFiles, SyncThreads(jobs));
    int result = 0;
    uint64_t inFlight = 0;  // the pixels of the pages pending
    bool stays = true;
    const auto writeOldest = [&] {
        PageJob &job = *pending.front();
        pool.Wait(job.ticket);
        if (stays && !FolderStays(folder, out, job.info.number, &batch)) {
            stays = false;
            result |= 1;
        }
        if (stays) result |= WriteJob(in, job, folder, batch);
        inFlight -= job.Pixels();
        pending.pop_front();
    };
    const auto writeAll = [&] {
        while (!pending.empty()) writeOldest();
        batch.Flush();
    };
    const int level = options.level;
    for (int32_t k = 1; k <= pages && stays; ++k) {
        while (!pending.empty() && (pending.size() >= jobs || pool.Done(pending.front()->ticket))) writeOldest();
        auto job = std::make_unique<PageJob>();
        job->out = PageFileName(folder, k);
        job->leaf = PageLeaf(k);
        {
            HostPage page(doc, k, 0);
            if (ReadPageInfo(page, in, k, options, job->info, writeAll) != 0) {
                result |= 1;
                continue;
            }
            // A page the budget holds alone waits until enough of those in
            // flight are done, before its bytes are read.
            while (!pending.empty() && inFlight + job->Pixels() > options.budget.Limit()) writeOldest();
            const int rc = page.ReadAll(job->lzw);
            if (rc != 0) {
                writeAll();
                result |= ReportFailure(in, "cannot read a page", rc);
                continue;
            }
        }
        PageJob *raw = job.get();
        inFlight += raw->Pixels();
        pending.push_back(std::move(job));
        raw->ticket = pool.Submit([raw, level] { EncodeJob(*raw, level); });
    }
    writeAll();
    if (stays && !FolderStays(folder, out, pages + 1, nullptr)) result |= 1;
    return result | batch.Result();
}

// The colours a composited frame's indexes name: its colour map, black
// past it; without one the index as a grey level, as Pillow shows such a
// frame.
std::vector<uint8_t> CompositePalette(const std::vector<uint16_t> &colorMap) {
    if (!colorMap.empty()) return Palette(colorMap, 8, PhotometricPalette);
    std::vector<uint8_t> rgb(3 * 256);
    for (size_t k = 0; k < 256; ++k) std::memset(&rgb[3 * k], static_cast<int>(k), 3);
    return rgb;
}

// The screen as an 8-bit RGBA PNG to OUT. True, or false with the reason.
bool WriteScreen(const ScreenCompositor &screen, OutputFile &file, int level, std::string &reason) {
    OutputSink sink(file);
    PngWriter writer(sink, level);
    PngFormat format;
    format.width = screen.Width();
    format.height = screen.Height();
    format.colour = PngColour::Rgba;
    if (!writer.Begin(format, reason)) return false;
    const size_t row = static_cast<size_t>(screen.Width()) * 4;
    for (uint32_t y = 0; y < screen.Height(); ++y) {
        if (!writer.Row(screen.Rgba().data() + y * row, reason)) return false;
    }
    return writer.Finish(reason) && file.Commit(reason);
}

// Frames 1 to `last` drawn on the logical screen one after the other; the
// screen after frame `last` (or, for all, after each frame) to its PNG. 0,
// or 1 after the reason was printed; a damaged frame is drawn as far as it
// decodes, and is 1.
// `header` is the file's, as the document's open read it.
// `folder` is the held DIR of all, else null.
int ExportComposite(const HostDocument &doc, const char *in, const GifHeader &header, int32_t last,
                    const HeldFolder *folder, const char *out, const ExportOptions &options) {
    const bool all = folder != nullptr;
    const GifScreenDescriptor &screen = header.screen;
    if (screen.width == 0 || screen.height == 0) {
        std::fprintf(stderr, "kavgif: %s: its logical screen is %d x %d pixels: nothing to draw on\n",
                     ShownName(in).c_str(), screen.width, screen.height);
        return 1;
    }
    int result = 0;
    try {
        ScreenCompositor compositor(screen.width, screen.height, screen.Table().present ? screen.background : 0);
        for (int32_t k = 1; k <= last; ++k) {
            if (all && !FolderStays(*folder, out, k, nullptr)) return 1;
            HostPage page(doc, k, 0);
            PageInfo info;
            if (ReadPageInfo(page, in, k, options, info, [] {}) != 0) {
                result = 1;  // nothing to draw: the screen stays as it was
                continue;
            }
            PageContent tags;
            std::vector<uint8_t> data;
            int rc = ReadPageTags(page.Tags(), tags);
            if (rc == 0) rc = page.ReadAll(data);
            if (rc != 0) return ReportFailure(in, "cannot read a page", rc);
            LzwPicture picture(LzwCodeSizeForBits(info.bits), info.form.png.width, info.form.png.height,
                               info.interlaced);
            picture.Feed(data.data(), data.size());
            const LzwStatus status = picture.Finish();
            std::vector<uint8_t>().swap(data);
            const std::vector<uint8_t> palette = CompositePalette(tags.colorMap);
            CompositeFrame frame;
            frame.left = tags.left;
            frame.top = tags.top;
            frame.width = info.form.png.width;
            frame.height = info.form.png.height;
            frame.indexes = picture.Pixels().data();
            frame.palette = palette.data();
            frame.transparent = tags.transparentIndex;
            frame.disposal = tags.control ? tags.control->disposal : 0;
            compositor.Draw(frame);
            if (!all && k != last) {
                if (status != LzwStatus::Ok) {
                    std::fprintf(stderr, "kavgif: %s: page %d is damaged: %s; %llu of %llu pixels decoded and drawn\n",
                                 ShownName(in).c_str(), k, LzwStatusText(status),
                                 static_cast<unsigned long long>(picture.PixelsDecoded()),
                                 static_cast<unsigned long long>(uint64_t{frame.width} * frame.height));
                    result = 1;
                }
                continue;
            }
            const std::string name = all ? PageFileName(*folder, k) : std::string(out);
            std::unique_ptr<OutputFile> file = all ? std::make_unique<OutputFile>(*folder, PageLeaf(k), name)
                                                   : std::make_unique<OutputFile>(name.c_str());
            std::string reason;
            if (!WriteScreen(compositor, *file, options.level, reason)) return WriteFailed(name, reason);
            if (status == LzwStatus::Ok) {
                // A page drawn whole is named with the size of what was written.
                info.form.png.width = compositor.Width();
                info.form.png.height = compositor.Height();
            }
            result |= ReportWritten(in, WrittenOf(info, status, picture.PixelsDecoded()), name);
        }
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "kavgif: %s: not enough memory for its %d x %d screen\n", ShownName(in).c_str(),
                     screen.width, screen.height);
        return 1;
    }
    if (all && !FolderStays(*folder, out, last + 1, nullptr)) result |= 1;
    return result;
}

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
    HostDocument doc(driver);
    // The screen --composite draws on is in no tag: it comes from the
    // header bytes the open read.
    if (options.composite) doc.KeepFileHead();
    const int rc = doc.OpenForReading(in);
    if (rc != 0) return ReportOpenFailure(in, "cannot open", rc);
    GifHeader header;
    const FileHead &head = KeptFileHead();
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
    if (options.composite) return ExportComposite(doc, in, header, pages, &folder, out, options) | NoteStream(doc, in);
    int result = 0;
    if (!streamed) {
        const unsigned jobs = std::min(options.jobs, static_cast<unsigned>(pages));
        // The stream's note after every page's message.
        const int exported = ExportAllPages(doc, in, out, pages, folder, options, jobs);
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
    return result | NoteStream(doc, in);
}
