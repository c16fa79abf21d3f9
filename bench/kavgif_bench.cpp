// Reading and writing the pages of a generated multi-image GIF through the
// driver, with the built-in files and with an in-memory file table, against
// giflib moving the same raw LZW blocks (DGifGetCode/DGifGetCodeNext,
// EGifPutCode/EGifPutCodeNext); and the peak memory of a small and a large
// file, which must not differ: the driver holds no data buffers.
// usage: kavgif_bench [--images N] [--bytes PER-IMAGE] [--reps N]
#include <gif_lib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "abi/entrytable.h"
#include "abi/errors.h"
#include "abi/hosttags.h"
#include "support/memory_io.h"

namespace {

namespace fs = std::filesystem;

// OpenDocument stores one of these two values in tag 2314 before the open: this one where the file
// is to be read, the next where it is to be written.
constexpr int32_t OpenExisting = 0;
constexpr int32_t OpenNew = 0x30002;  // create, whatever is there
// DriverRead asks for this many bytes in each read whatever the size of the buffer it is handed,
// so a buffer passed to it must hold at least 64 KiB; main sizes its buffer from the same
// constant.
constexpr int32_t ReadChunk = 64 * 1024;
// Sets the colour table size on both sides, 1 << 8 = 256 entries, and is also the code size giflib
// writes in front of each image's blocks.
constexpr int Bits = 8;
constexpr int Width = 512;
constexpr int Height = 400;

// Holds one image in the form each side takes. The pairs must stay in step, colorMap with rgb and
// blocks with lzw, or the two writers would no longer be given the same work and main's size check
// would lose its sense.
struct Page {
    std::vector<uint16_t> colorMap;  // TIFF order
    std::vector<uint8_t> rgb;        // the same table for giflib
    std::vector<uint8_t> lzw;        // stand-in LZW bytes: neither side decodes them
    std::vector<uint8_t> blocks;     // the same bytes framed for giflib, terminator excluded
};

// The generator is seeded by the caller, so the same arguments give the same pages on every run
// and timings of separate runs stay comparable. `bytes` must be at least 1: with 0 a page would
// have no block, and GiflibPut reads the first one without asking.
std::vector<Page> MakePages(int images, size_t bytes, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<Page> pages(static_cast<size_t>(images));
    for (Page &p : pages) {
        // Three bytes per entry: 3 << 8 = 768 bytes for 256 colours.
        p.rgb.resize(3 << Bits);
        for (uint8_t &b : p.rgb) b = static_cast<uint8_t>(random());
        const size_t n = p.rgb.size() / 3;
        p.colorMap.resize(p.rgb.size());
        for (size_t k = 0; k < n; ++k) {
            // Turns interleaved RGB into planes: all reds, then all greens, then all blues. With n
            // = 256, the green of entry 2 moves from rgb[7] to colorMap[258]. The factor 257
            // repeats the byte in both halves of the 16-bit value, so 0x12 becomes 0x1212 and 255
            // becomes 65535.
            for (size_t c = 0; c < 3; ++c) p.colorMap[c * n + k] = static_cast<uint16_t>(p.rgb[3 * k + c] * 257);
        }
        p.lzw.resize(bytes);
        for (uint8_t &b : p.lzw) b = static_cast<uint8_t>(random() >> 7);
        // Cuts the data into GIF sub-blocks, a length byte and then up to 255 bytes. At 200000
        // bytes that is 784 full blocks and a last one of 80, so `blocks` ends up 785 bytes longer
        // than `lzw`.
        for (size_t at = 0; at < bytes; at += 255) {
            const size_t len = std::min<size_t>(255, bytes - at);
            p.blocks.push_back(static_cast<uint8_t>(len));
            p.blocks.insert(p.blocks.end(), p.lzw.begin() + static_cast<long>(at), p.lzw.begin() + static_cast<long>(at + len));
        }
    }
    return pages;
}

// Does not return, so the callers need no error path of their own and code after a failed check
// can rely on what was checked.
[[noreturn]] void Fail(const std::string &what) {
    std::fprintf(stderr, "kavgif_bench: %s\n", what.c_str());
    std::exit(1);
}

// A document named `path` (ignored by the in-memory table), opened.
GifDocument *OpenDocument(const std::string &path, int32_t flags, const IoFunctionTable *table) {
    // The name, the flags and any table are all set on the new document before KavGifDocOpen,
    // which acts on them. The caller owns the result and ends it with KavGifFree.
    GifDocument *doc = nullptr;
    if (KavGifNew(&doc) != 0) Fail("KavGifNew failed");
    auto *tags = reinterpret_cast<TagList *>(KavGifDocTags(doc));
    Tag *name = TagListFind(tags, 4104);
    // Counts the terminating NUL too, which c_str() supplies: "a.gif" is set as 6 characters.
    const int count = static_cast<int>(path.size() + 1);
    TagSetCount(name, count);
    TagSetValues(name, 0, TagTypeAscii, count, path.c_str());
    TagSetValue(TagListFind(tags, 2314), flags);
    // Null leaves the document on the built-in files.
    if (table) KavGifSetIOFns(doc, table);
    const int rc = KavGifDocOpen(doc);
    if (rc != 0) Fail("KavGifDocOpen of " + path + " failed with " + std::to_string(rc));
    return doc;
}

// ---- the driver

int DriverScan(const std::string &path, const IoFunctionTable *table) {
    // Open, page count and free are all inside the timed run; no page is opened, so no image data
    // is asked for.
    GifDocument *doc = OpenDocument(path, OpenExisting, table);
    const int pages = KavGifDocPageCount(doc);
    KavGifFree(doc);
    return pages;
}

// Each page is read to its end before the next is opened, over and over into the start of the same
// buffer. The contents are discarded and only the byte count is kept, which the caller compares
// with what was written.
size_t DriverRead(const std::string &path, const IoFunctionTable *table, std::vector<uint8_t> &buffer) {
    GifDocument *doc = OpenDocument(path, OpenExisting, table);
    size_t total = 0;
    const int pages = KavGifDocPageCount(doc);
    for (int k = 1; k <= pages; ++k) {
        GifPage *page = nullptr;
        if (KavGifPageOpen(doc, &page, k, 0) != 0) Fail("KavGifPageOpen failed");
        for (;;) {
            const int got = KavGifPageRead(page, buffer.data(), ReadChunk);
            // A negative result ends the loop both at the end of the page and on a failure; the
            // error code checked after the loop tells the two apart.
            if (got < 0) break;
            total += static_cast<size_t>(got);
        }
        if (KavGifError(doc) != KavErrPageEnd) Fail("KavGifPageRead failed with " + std::to_string(KavGifError(doc)));
        KavGifPageClose(page);
    }
    KavGifFree(doc);
    return total;
}

// The pages go in order, numbered from 1, and each is closed before the next is opened. This
// function also makes the files which every reading row uses.
void DriverWrite(const std::string &path, const IoFunctionTable *table, const std::vector<Page> &pages) {
    GifDocument *doc = OpenDocument(path, OpenNew, table);
    for (size_t k = 0; k < pages.size(); ++k) {
        GifPage *page = nullptr;
        if (KavGifPageOpen(doc, &page, static_cast<int32_t>(k + 1), 1) != 0) Fail("KavGifPageOpen for writing failed");
        // The page's tags are set after its open and before its first write, so that the image is
        // described by the time its data arrives.
        auto *tags = reinterpret_cast<TagList *>(KavGifPageTags(page));
        TagSetValue(TagListFind(tags, 258), Bits);
        TagSetValue(TagListFind(tags, 256), Width);
        TagSetValue(TagListFind(tags, 257), Height);
        TagSetValue(TagListFind(tags, 262), 3);
        Tag *map = TagListFind(tags, 320);
        // The count comes first, to make room for all the values the next call puts in: 768 for a
        // table of 256 colours.
        TagSetCount(map, static_cast<int>(pages[k].colorMap.size()));
        TagSetValues(map, 0, TagTypeShort, static_cast<int>(pages[k].colorMap.size()), pages[k].colorMap.data());
        const std::vector<uint8_t> &lzw = pages[k].lzw;
        // The whole image goes in one call, and anything but the full size back counts as a
        // failure. The driver takes the unframed bytes and does the splitting into sub-blocks
        // itself.
        if (KavGifPageWrite(page, lzw.data(), static_cast<uint32_t>(lzw.size())) != static_cast<int>(lzw.size())) {
            Fail("KavGifPageWrite failed with " + std::to_string(KavGifError(doc)));
        }
        KavGifPageClose(page);
    }
    KavGifFree(doc);
}

// ---- giflib

struct MemoryRead {
    // Borrowed: the vector must outlive the giflib file that reads through it.
    const std::vector<uint8_t> *bytes;
    size_t pos = 0;
};

int ReadFromMemory(GifFileType *gif, GifByteType *to, int n) {
    auto *m = static_cast<MemoryRead *>(gif->UserData);
    // Limits the read to what is left, so at the end of the data the result is short or 0, which
    // giflib takes as a failed read.
    const size_t take = std::min(static_cast<size_t>(n), m->bytes->size() - m->pos);
    std::memcpy(to, m->bytes->data() + m->pos, take);
    m->pos += take;
    return static_cast<int>(take);
}

int WriteToMemory(GifFileType *gif, const GifByteType *from, int n) {
    // Appends at the end, so giflib's output is strictly sequential here and the vector must be
    // empty at the start for its size to be that of the file.
    static_cast<std::vector<uint8_t> *>(gif->UserData)->insert(static_cast<std::vector<uint8_t> *>(gif->UserData)->end(), from, from + n);
    return n;
}

// Every record; each image's raw LZW blocks, counted, data never decoded.
size_t GiflibWalk(GifFileType *gif) {
    // Takes the opener's result as it is, null included, so that neither reading function has to
    // check it. The file is closed here as well.
    if (!gif) Fail("giflib did not open the file");
    size_t total = 0;
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    while (type != TERMINATE_RECORD_TYPE) {
        if (DGifGetRecordType(gif, &type) != GIF_OK) Fail("DGifGetRecordType failed");
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) != GIF_OK) Fail("DGifGetImageDesc failed");
            int codeSize = 0;
            GifByteType *block = nullptr;
            if (DGifGetCode(gif, &codeSize, &block) != GIF_OK) Fail("DGifGetCode failed");
            while (block) {
                // A block starts with its length byte, so block[0] counts the data without the
                // framing. giflib sets `block` to null at the terminator, which ends the loop.
                total += block[0];
                if (DGifGetCodeNext(gif, &block) != GIF_OK) Fail("DGifGetCodeNext failed");
            }
        } else if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType *ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) != GIF_OK) Fail("DGifGetExtension failed");
            // The extension's sub-blocks must be read to their end even though nothing uses them,
            // as the next record starts only after them.
            while (ext) {
                if (DGifGetExtensionNext(gif, &ext) != GIF_OK) Fail("DGifGetExtensionNext failed");
            }
        }
    }
    int error = 0;
    DGifCloseFile(gif, &error);
    return total;
}

size_t GiflibReadFile(const std::string &path) {
    int error = 0;
    return GiflibWalk(DGifOpenFileName(path.c_str(), &error));
}

size_t GiflibReadMemory(const std::vector<uint8_t> &bytes) {
    MemoryRead m{&bytes};
    int error = 0;
    return GiflibWalk(DGifOpen(&m, ReadFromMemory, &error));
}

// Writes and closes the file, whether it goes to disk or to memory. `pages` must not be empty,
// since the first page's table becomes the global one.
void GiflibPut(GifFileType *gif, const std::vector<Page> &pages) {
    if (!gif) Fail("giflib did not create the file");
    // Tables are built for all pages before anything is written, and freed only once the file is
    // closed.
    std::vector<ColorMapObject *> maps;
    for (const Page &p : pages) {
        ColorMapObject *map = GifMakeMapObject(1 << Bits, nullptr);
        for (int k = 0; k < map->ColorCount; ++k) {
            map->Colors[k] = {p.rgb[3 * k], p.rgb[3 * k + 1], p.rgb[3 * k + 2]};
        }
        maps.push_back(map);
    }
    if (EGifPutScreenDesc(gif, Width, Height, Bits, 0, maps[0]) != GIF_OK) Fail("EGifPutScreenDesc failed");
    for (size_t k = 0; k < pages.size(); ++k) {
        // As the driver writes: the first image on the global table.
        if (EGifPutImageDesc(gif, 0, 0, Width, Height, false, k == 0 ? nullptr : maps[k]) != GIF_OK) {
            Fail("EGifPutImageDesc failed");
        }
        const std::vector<uint8_t> &b = pages[k].blocks;
        size_t at = 0;
        // The first block goes with the code size; the later ones follow through EGifPutCodeNext.
        if (EGifPutCode(gif, Bits, b.data()) != GIF_OK) Fail("EGifPutCode failed");
        at += b[0] + 1u;
        while (at < b.size()) {
            if (EGifPutCodeNext(gif, b.data() + at) != GIF_OK) Fail("EGifPutCodeNext failed");
            // Steps over the length byte and its data: after a block of 255 bytes at 0 the next is
            // at 256. The loop ends exactly at b.size() because MakePages writes whole blocks
            // only.
            at += b[at] + 1u;
        }
        // Null makes giflib write the zero-length block that ends the image, which `blocks` leaves
        // out.
        if (EGifPutCodeNext(gif, nullptr) != GIF_OK) Fail("EGifPutCodeNext of the terminator failed");
    }
    int error = 0;
    if (EGifCloseFile(gif, &error) != GIF_OK) Fail("EGifCloseFile failed");
    for (ColorMapObject *map : maps) GifFreeMapObject(map);
}

void GiflibWriteFile(const std::string &path, const std::vector<Page> &pages) {
    int error = 0;
    GiflibPut(EGifOpenFileName(path.c_str(), false, &error), pages);
}

void GiflibWriteMemory(std::vector<uint8_t> &out, const std::vector<Page> &pages) {
    int error = 0;
    GiflibPut(EGifOpen(&out, WriteToMemory, &error), pages);
}

// ---- measuring

double BestSeconds(int reps, const std::function<void()> &run) {
    // Larger than any real run, so the first one replaces it. The minimum is kept since other work
    // on the machine can only add time.
    double best = 1e30;
    for (int i = 0; i < reps; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

// Resident memory: the peak since the last reset, in KiB (-1 where the
// system does not tell). Writing 5 to clear_refs resets the peak to now.
long StatusKiB(const char *field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // `field` includes its colon and must start the line. strtol skips the blanks after it and
        // stops at the unit.
        if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
    }
    return -1;
}

long PeakGrowthKiB(const std::function<void()> &run) {
    {
        // The inner scope closes the stream, which flushes the write, so the peak is reset before
        // the first figure is read.
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";
    }
    const long before = StatusKiB("VmRSS:");
    run();
    const long peak = StatusKiB("VmHWM:");
    // Memory given back before the run (the rows before) may leave the
    // peak below the start: that is no growth.
    return before < 0 || peak < 0 ? -1 : std::max(0L, peak - before);
}

// `peer` is a position in the vector of rows, so inserting or moving a row in main means
// renumbering the peers; -1 prints no ratio.
struct Row {
    std::string what;
    double seconds;
    size_t bytes;
    int peer = -1;  // the giflib row it is compared with
};

void PrintRows(const std::vector<Row> &rows) {
    std::printf("%-52s %10s %10s %10s\n", "operation", "ms", "MB/s", "vs giflib");
    for (const Row &r : rows) {
        const double mbs = static_cast<double>(r.bytes) / 1e6 / r.seconds;
        std::printf("%-52s %10.2f %10.1f", r.what.c_str(), r.seconds * 1e3, mbs);
        if (r.peer >= 0) {
            const Row &p = rows[static_cast<size_t>(r.peer)];
            // A ratio of throughputs, so above 1 is faster than the peer. For equal byte counts it
            // is the inverse ratio of times: 20 ms against 50 ms gives 2.50x.
            std::printf(" %9.2fx", mbs / (static_cast<double>(p.bytes) / 1e6 / p.seconds));
        }
        std::printf("\n");
    }
}

std::string Flag(int argc, char **argv, const char *name, const char *fallback) {
    // Stops one short of the last argument, so a flag without a value falls back to the default.
    // The first match wins.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
    }
    return fallback;
}

}  // namespace

int main(int argc, char **argv) {
    const int images = std::atoi(Flag(argc, argv, "--images", "200").c_str());
    const size_t bytes = static_cast<size_t>(std::atol(Flag(argc, argv, "--bytes", "200000").c_str()));
    const int reps = std::atoi(Flag(argc, argv, "--reps", "5").c_str());
    // Text that is not a number reads as 0 and is turned away here too. The lower bounds keep
    // later code sound: GiflibPut needs a page with a block in it, and BestSeconds at least one
    // run.
    if (images < 1 || images > 256 || bytes < 1 || reps < 1) Fail("--images 1..256, --bytes and --reps at least 1");

    // A random name keeps runs at the same time out of each other's files.
    std::random_device seed;
    const fs::path dir = fs::temp_directory_path() / ("kavgif-bench-" + std::to_string(seed()));
    fs::create_directories(dir);
    const std::string large = (dir / "large.gif").string();
    const std::string small = (dir / "small.gif").string();
    const std::string out = (dir / "out.gif").string();
    const std::string peerOut = (dir / "giflib.gif").string();

    const std::vector<Page> pages = MakePages(images, bytes, 1);
    const std::vector<Page> onePage = MakePages(1, 1000, 2);
    // Written before any timing, by the driver on its built-in files. The large file is the input
    // of the reading rows and the reference the written copies are checked against.
    DriverWrite(large, nullptr, pages);
    DriverWrite(small, nullptr, onePage);
    std::vector<uint8_t> largeBytes;
    {
        std::ifstream in(large, std::ios::binary);
        largeBytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // LZW bytes without framing, 200 * 200000 = 40000000 by default; both sides' readers count the
    // same way, so one figure checks them all.
    const size_t data = static_cast<size_t>(images) * bytes;
    std::vector<uint8_t> buffer(ReadChunk);
    MemoryIo memory;
    const IoFunctionTable memoryTable = memory.Table();

    // Each run checks what it moved, so that no row measures a failure.
    auto expectData = [&](size_t got) {
        if (got != data) Fail("moved " + std::to_string(got) + " bytes instead of " + std::to_string(data));
    };
    std::vector<Row> rows;
    // Rows are numbered from 0 in the order they are added, and the last value is the peer's
    // number: this row is 0 and is compared with 1, which is added next. A peer may come later, as
    // the ratios are worked out only in PrintRows.
    rows.push_back({"open + scan, built-in files", BestSeconds(reps, [&] {
                        if (DriverScan(large, nullptr) != images) Fail("the scan found another page count");
                    }), largeBytes.size(), 1});
    rows.push_back({"giflib: open + every record, data read (file)", BestSeconds(reps, [&] { expectData(GiflibReadFile(large)); }),
                    largeBytes.size()});
    rows.push_back({"read all pages, built-in files", BestSeconds(reps, [&] { expectData(DriverRead(large, nullptr, buffer)); }), data, 4});
    // From here the in-memory table serves these bytes. The path passed in the next row plays no
    // part in finding them.
    memory.ReadOnly(largeBytes.data(), largeBytes.size());
    rows.push_back({"read all pages, in-memory table", BestSeconds(reps, [&] { expectData(DriverRead(large, &memoryTable, buffer)); }), data, 5});
    rows.push_back({"giflib DGifGetCode/DGifGetCodeNext, file", BestSeconds(reps, [&] { expectData(GiflibReadFile(large)); }), data});
    rows.push_back({"giflib DGifGetCode/DGifGetCodeNext, memory", BestSeconds(reps, [&] { expectData(GiflibReadMemory(largeBytes)); }), data});
    rows.push_back({"write all pages, built-in files", BestSeconds(reps, [&] { DriverWrite(out, nullptr, pages); }), data, 8});
    rows.push_back({"write all pages, in-memory table", BestSeconds(reps, [&] {
                        memory.WritableMissing();
                        DriverWrite(out, &memoryTable, pages);
                    }), data, 9});
    rows.push_back({"giflib EGifPutCode/EGifPutCodeNext, file", BestSeconds(reps, [&] { GiflibWriteFile(peerOut, pages); }), data});
    std::vector<uint8_t> peerBytes;
    rows.push_back({"giflib EGifPutCode/EGifPutCodeNext, memory", BestSeconds(reps, [&] {
                        // Needed before each repetition, as giflib's output is appended. The
                        // capacity stays, so repetitions after the first need not grow the vector
                        // again.
                        peerBytes.clear();
                        GiflibWriteMemory(peerBytes, pages);
                    }), data});
    // Both writers put out the same file: a check that both rows did the same work.
    if (memory.WritableBytes().size() != largeBytes.size() || memory.WritableBytes() != largeBytes) {
        Fail("the in-memory copy differs from the file");
    }
    // Only the sizes are compared with giflib's output, while the driver's in-memory copy above
    // must match byte for byte.
    if (peerBytes.size() != largeBytes.size()) Fail("giflib wrote another size than the driver");

    std::printf("kavgif benchmark: %d images of %zu LZW bytes (%.1f MB of data, file %.1f MB), best of %d\n\n",
                images, bytes, static_cast<double>(data) / 1e6, static_cast<double>(largeBytes.size()) / 1e6, reps);
    PrintRows(rows);
    std::printf("(open + scan is compared with giflib reading every record, as giflib cannot find\n"
                " its images without reading their data; vs giflib > 1 means faster than giflib)\n\n");

    std::printf("%-44s %16s %16s\n", "peak resident growth during the run, KiB", "1 image, 1 KB", "the large file");
    // One signature for all: the file to read and the pages to write, of which each entry uses the
    // one it needs. The pages and the read buffer exist before the measuring starts, so they are
    // not counted as growth.
    const std::pair<const char *, std::function<void(const std::string &, const std::vector<Page> &)>> memoryRows[] = {
        {"driver: read all pages, built-in files", [&](const std::string &f, const std::vector<Page> &) { DriverRead(f, nullptr, buffer); }},
        {"driver: write all pages, built-in files", [&](const std::string &, const std::vector<Page> &p) { DriverWrite(out, nullptr, p); }},
        {"giflib: read every record (file)", [&](const std::string &f, const std::vector<Page> &) { GiflibReadFile(f); }},
        {"giflib: write all pages (file)", [&](const std::string &, const std::vector<Page> &p) { GiflibWriteFile(peerOut, p); }},
        // For scale: a table that holds the file it is given grows with it.
        {"driver: write all pages, in-memory table", [&](const std::string &, const std::vector<Page> &p) {
             memory.Writable({});
             DriverWrite(out, &memoryTable, p);
             memory.Writable({});
         }},
    };
    for (const auto &[what, run] : memoryRows) {
        // Each operation runs on the small input first, then on the large one, with the peak reset
        // before both. Similar figures mean that memory does not grow with the file.
        const long s = PeakGrowthKiB([&] { run(small, onePage); });
        const long l = PeakGrowthKiB([&] { run(large, pages); });
        std::printf("%-44s %16ld %16ld\n", what, s, l);
    }
    fs::remove_all(dir);
    return 0;
}
