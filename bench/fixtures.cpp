/*
 * Makes the GIFs the benchmarks run on and holds giflib's side of reading and writing them.
 * FixtureOf fills pages with repeatable random bytes, writes them through DriverWrite into the
 * run's scratch directory, loads the file back and has giflib count its data before handing it
 * out. File and memory variants differ only in how giflib is opened: the readers share GiflibWalk,
 * the writers GiflibPut. Fixtures are cached at the scale in force when first asked for, so
 * SetScale has to come before them.
 */
#include "fixtures.h"

#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>

#include "abi/entrytable.h"
#include "abi/errors.h"
#include "abi/hosttags.h"

namespace {

namespace fs = std::filesystem;

double scaleFactor = 1.0;

// The run's directory, made on first use and removed at exit.
struct RunDirectory {
    fs::path path;
    RunDirectory() {
        // A random suffix keeps runs at the same time out of each other's directory.
        std::random_device seed;
        path = fs::temp_directory_path() / ("kavgif-bench-" + std::to_string(seed()));
        fs::create_directories(path);
    }
    ~RunDirectory() {
        // The overload with an error code does not throw, and an exception leaving a destructor
        // would end the process.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

RunDirectory &Directory() {
    static RunDirectory directory;
    return directory;
}

// A fixed seed gives the same pages on every run, while one generator running on through the loop
// makes the pages differ. The data is plain random bytes, not LZW codes of pixels, so it serves
// only where blocks are passed on raw.
std::vector<Page> MakePages(const Shape &shape, size_t bytes, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<Page> pages(static_cast<size_t>(shape.images));
    for (Page &p : pages) {
        // Three bytes for each of the 2^Bits colours.
        p.rgb.resize(3 << Bits);
        for (uint8_t &b : p.rgb) b = static_cast<uint8_t>(random());
        p.colorMap = ColorMapOfTable(p.rgb);
        p.data.resize(bytes);
        for (uint8_t &b : p.data) b = static_cast<uint8_t>(random() >> 7);
        // Room for the data and a length byte per sub-block, the last perhaps short: 1000 bytes at
        // 255 need 1000 + 3 + 1 = 1004. The length is stored in one byte, so subBlock must lie in
        // 1 to 255.
        p.blocks.reserve(bytes + bytes / shape.subBlock + 1);
        for (size_t at = 0; at < bytes; at += shape.subBlock) {
            const size_t len = std::min<size_t>(shape.subBlock, bytes - at);
            p.blocks.push_back(static_cast<uint8_t>(len));
            p.blocks.insert(p.blocks.end(), p.data.begin() + static_cast<long>(at),
                            p.data.begin() + static_cast<long>(at + len));
        }
    }
    return pages;
}

// Every record; each image's raw LZW blocks, counted, data never decoded.
size_t GiflibWalk(GifFileType *gif) {
    // The openers' results are passed in unchecked, so a failed open is caught here for both of
    // them.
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
                // The first byte of a block is its length, and giflib hands back null at the
                // terminator; the total therefore counts data bytes without the length bytes.
                total += block[0];
                if (DGifGetCodeNext(gif, &block) != GIF_OK) Fail("DGifGetCodeNext failed");
            }
        } else if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType *ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) != GIF_OK) Fail("DGifGetExtension failed");
            while (ext) {
                if (DGifGetExtensionNext(gif, &ext) != GIF_OK) Fail("DGifGetExtensionNext failed");
            }
        }
    }
    int error = 0;
    DGifCloseFile(gif, &error);
    return total;
}

// Writes the fixture's ready-made blocks as they are and closes the file. It needs at least one
// page, since the first page's colours become the global table.
void GiflibPut(GifFileType *gif, const Fixture &fixture) {
    if (!gif) Fail("giflib did not create the file");
    const std::vector<Page> &pages = fixture.pages;
    std::vector<ColorMapObject *> maps;
    for (const Page &p : pages) {
        ColorMapObject *map = GifMakeMapObject(1 << Bits, nullptr);
        for (int k = 0; k < map->ColorCount; ++k) map->Colors[k] = {p.rgb[3 * k], p.rgb[3 * k + 1], p.rgb[3 * k + 2]};
        maps.push_back(map);
    }
    if (EGifPutScreenDesc(gif, Width, Height, Bits, 0, maps[0]) != GIF_OK) Fail("EGifPutScreenDesc failed");
    for (size_t k = 0; k < pages.size(); ++k) {
        // As the driver writes: the first image on the global table.
        if (EGifPutImageDesc(gif, 0, 0, Width, Height, false, k == 0 ? nullptr : maps[k]) != GIF_OK) {
            Fail("EGifPutImageDesc failed");
        }
        const std::vector<uint8_t> &b = pages[k].blocks;
        if (EGifPutCode(gif, Bits, b.data()) != GIF_OK) Fail("EGifPutCode failed");
        // Steps from one length byte to the next: after a first block of 255 bytes the second
        // starts at 256. EGifPutCode has already written the first.
        for (size_t at = b[0] + 1u; at < b.size(); at += b[at] + 1u) {
            if (EGifPutCodeNext(gif, b.data() + at) != GIF_OK) Fail("EGifPutCodeNext failed");
        }
        // A null block makes giflib write the zero length that ends the image's data.
        if (EGifPutCodeNext(gif, nullptr) != GIF_OK) Fail("EGifPutCodeNext of the terminator failed");
    }
    int error = 0;
    if (EGifCloseFile(gif, &error) != GIF_OK) Fail("EGifCloseFile failed");
    // giflib works on its own copies of the maps, so these remain ours to free.
    for (ColorMapObject *map : maps) GifFreeMapObject(map);
}

}  // namespace

int ReadFromMemory(GifFileType *gif, unsigned char *to, int n) {
    auto *m = static_cast<MemoryRead *>(gif->UserData);
    // Near the end giflib gets what is left, and its count: 3 bytes when 10 are asked for with 3
    // remaining, 0 at the end.
    const size_t take = std::min(static_cast<size_t>(n), m->bytes->size() - m->pos);
    // As the driver's in-memory table (tests/support/memory_io.cpp) reads:
    // a single byte is stored, not copied, so that both readers pay the same.
    if (take == 1) {
        *to = (*m->bytes)[m->pos];
    } else {
        std::memcpy(to, m->bytes->data() + m->pos, take);
    }
    m->pos += take;
    return static_cast<int>(take);
}

int WriteToMemory(GifFileType *gif, const unsigned char *from, int n) {
    auto *out = static_cast<std::vector<uint8_t> *>(gif->UserData);
    out->insert(out->end(), from, from + n);
    return n;
}

// Zero, negative and NaN scales all fail the comparison and fall back to 1.
void SetScale(double scale) { scaleFactor = scale > 0 ? scale : 1.0; }
double Scale() { return scaleFactor; }

std::string ScratchPath(const std::string &name) { return (Directory().path / name).string(); }

// Does not return, so callers go on without a check of their own. std::exit still destroys static
// objects, which removes the scratch directory.
void Fail(const std::string &what) {
    std::fprintf(stderr, "kavgif_bench: %s\n", what.c_str());
    std::exit(1);
}

const Fixture &FixtureOf(const Shape &shape) {
    // Keyed by the shape's address, not its content: a copy of a Shape would get a fixture of its
    // own, and the object must outlive the cache. The unique_ptr keeps returned references valid
    // as the map grows.
    static std::map<const Shape *, std::unique_ptr<Fixture>> made;
    std::unique_ptr<Fixture> &f = made[&shape];
    if (f) return *f;
    f = std::make_unique<Fixture>();
    f->shape = &shape;
    // At least one byte, however small the scale, so that every image has the first block
    // GiflibPut starts from; 2000 bytes at scale 0.1 become 200.
    const size_t bytes = std::max<size_t>(1, static_cast<size_t>(std::llround(static_cast<double>(shape.bytesPerImage) * scaleFactor)));
    f->pages = MakePages(shape, bytes, 1);
    f->dataBytes = bytes * f->pages.size();
    f->path = ScratchPath(std::string(shape.name) + ".gif");
    DriverWrite(f->path, nullptr, *f);
    std::ifstream in(f->path, std::ios::binary);
    f->bytes.assign(std::istreambuf_iterator<char>(in), {});
    // An independent reader has to find exactly the bytes generated, or the two sides would be
    // timed on different work.
    if (GiflibReadMemory(f->bytes) != f->dataBytes) Fail(std::string("giflib reads another ") + shape.name);
    return *f;
}

void DriverWrite(const std::string &path, const IoFunctionTable *table, const Fixture &fixture) {
    DriverWrite(path, table, fixture.pages, fixture.shape->subBlock);
}

size_t GiflibReadFile(const std::string &path) {
    int error = 0;
    return GiflibWalk(DGifOpenFileName(path.c_str(), &error));
}

size_t GiflibReadMemory(const std::vector<uint8_t> &bytes) {
    // The reader's position lives on this stack frame, which is enough because GiflibWalk closes
    // the file before it returns.
    MemoryRead m{&bytes};
    int error = 0;
    return GiflibWalk(DGifOpen(&m, ReadFromMemory, &error));
}

void GiflibWriteFile(const std::string &path, const Fixture &fixture) {
    int error = 0;
    GiflibPut(EGifOpenFileName(path.c_str(), false, &error), fixture);
}

void GiflibWriteMemory(std::vector<uint8_t> &out, const Fixture &fixture) {
    int error = 0;
    // `out` is appended to, not cleared, and holds the whole file once GiflibPut has closed it.
    GiflibPut(EGifOpen(&out, WriteToMemory, &error), fixture);
}
