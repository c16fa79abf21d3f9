// The bench's floor makes the calls the driver makes: the same table calls
// in the same order (through a table, and straight to the platform layer in
// place of the built-in one) and as many calls of every tag operation, for
// the bench's file shapes and for streams that take the other paths of a
// page open (extensions, interlace, black-and-white tables, no tables, code
// sizes other than the table's).
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "abi/entrytable.h"
#include "fixtures.h"
#include "support/gifbuilder.h"
#include "support/recording_io.h"
#include "support/tempdir.h"
#include "tags/vudorede_ext.h"

// What the bench's reading reports as its own failure fails the test here.
[[noreturn]] void Fail(const std::string &what) { throw std::runtime_error(what); }

namespace {

constexpr const char *TagOperations[] = {
    "TagListNew",  "TagListFree", "TagNew",       "TagListAdd",   "TagListFind",  "TagListCount",
    "TagListAt",   "TagSetValue", "TagGetValue",  "TagSetCount",  "TagSetValues", "TagGetCount",
    "TagGetValues", "TagGetFlags", "TagSetFlags", "KavtTagUnicodeGetCount"};

std::map<std::string, int> TagCalls() {
    std::map<std::string, int> calls;
    for (const char *op : TagOperations) calls[op] = KavtCallCount(op);
    return calls;
}

// A file call as the floor compares it: kind, bytes or distance, method.
struct Call {
    IoCall::Kind kind;
    int64_t count;
    int64_t method;
    bool operator==(const Call &o) const { return kind == o.kind && count == o.count && method == o.method; }
};

std::vector<Call> CallsOf(const RecordingIo &io) {
    std::vector<Call> out;
    for (const IoCall &c : io.calls) {
        out.push_back({c.kind, c.kind == IoCall::Read || c.kind == IoCall::Seek ? c.arg1 : 0,
                       c.kind == IoCall::Seek ? c.arg2 : 0});
    }
    return out;
}

size_t CountOf(const std::vector<Call> &calls, IoCall::Kind kind) {
    size_t n = 0;
    for (const Call &c : calls) n += c.kind == kind;
    return n;
}

std::vector<uint8_t> Noise(size_t n, uint32_t seed) {
    std::vector<uint8_t> out(n);
    for (uint8_t &b : out) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 16);
    }
    return out;
}

// A file of the bench's shape as the driver writes it, its data cut to a
// size a test reads in a moment: an 8-bit global table, page 1 on it, every
// other page with its own table.
std::vector<uint8_t> ShapeGif(const Shape &shape) {
    const size_t bytes = std::min(shape.bytesPerImage, std::max<size_t>(2000, shape.bytesPerImage / 200));
    GifBuilder g;
    g.Header("GIF87a", Width, Height, 0xF7).ColorTable(256, Noise(768, 1));
    for (int k = 0; k < shape.images; ++k) {
        g.Descriptor(0, 0, Width, Height, k == 0 ? 0 : 0x87);
        if (k > 0) g.ColorTable(256, Noise(768, static_cast<uint32_t>(k + 2)));
        g.Data(8, Noise(bytes, static_cast<uint32_t>(k)), std::vector<int>(bytes / shape.subBlock + 1,
                                                                          static_cast<int>(shape.subBlock)));
    }
    return g.Trailer().Get();
}

const std::vector<uint8_t> BlackWhite = {0, 0, 0, 255, 255, 255};
const std::vector<uint8_t> WhiteBlack = {255, 255, 255, 0, 0, 0};

struct FloorCase {
    std::string name;
    std::vector<uint8_t> gif;
};
void PrintTo(const FloorCase &c, std::ostream *os) { *os << c.name; }

std::vector<FloorCase> Cases() {
    std::vector<FloorCase> cases;
    for (const Shape &shape : Shapes) cases.push_back({shape.name, ShapeGif(shape)});

    GifBuilder ext;  // every kind of extension, interlace, 1-bit tables of both orders
    ext.Header("GIF89a", 40, 30, 0x80).ColorTable(2, BlackWhite).Application().Comment("made here");
    ext.GraphicControl().Descriptor(0, 0, 40, 30, 0x40).Data(2, Noise(700, 7));
    ext.PlainText().Extension(0x42, {{1, 2, 3}}).Descriptor(3, 4, 20, 10, 0x80).ColorTable(2, WhiteBlack);
    ext.Data(2, Noise(300, 8), {17, 255, 1});
    ext.Descriptor(0, 0, 40, 30, 0xC7).ColorTable(256, Noise(768, 9)).Data(8, Noise(1000, 10));
    cases.push_back({"extensions_interlace_bw", ext.Comment("last").Trailer().Get()});

    GifBuilder none;  // no table anywhere; a code size the colour resolution does not imply
    none.Header("GIF87a", 64, 64, 0x30).Descriptor(0, 0, 64, 64, 0).Data(8, Noise(500, 11));
    none.Descriptor(0, 0, 64, 64, 0).Data(4, Noise(500, 12));
    cases.push_back({"no_tables", none.Trailer().Get()});

    GifBuilder sizes;  // tables larger and smaller than their images' code sizes
    sizes.Header("GIF89a", 16, 16, 0xF2).ColorTable(8).Descriptor(0, 0, 16, 16, 0).Data(2, Noise(90, 13));
    sizes.Descriptor(0, 0, 16, 16, 0x81).ColorTable(4).Data(8, Noise(90, 14));
    sizes.Descriptor(0, 0, 16, 16, 0x80).ColorTable(2, BlackWhite).Data(5, Noise(90, 15));
    cases.push_back({"code_sizes", sizes.Trailer().Get()});
    return cases;
}

int Pages(const std::vector<uint8_t> &gif) {
    RecordingIo io;
    io.files["count.gif"] = gif;
    const IoFunctionTable table = io.Table();
    return DriverScan("count.gif", &table);
}

class FloorCalls : public ::testing::TestWithParam<FloorCase> {};

// Reads of 1000 bytes, so that sub-blocks are also handed out across reads.
constexpr size_t HostRead = 1000;

TEST_P(FloorCalls, ThroughATableTheSameTableCallsAndTagCalls) {
    const FloorCase &c = GetParam();
    ASSERT_GT(Pages(c.gif), 0);
    RecordingIo io;
    io.files["doc.gif"] = c.gif;
    const IoFunctionTable table = io.Table();
    std::vector<uint8_t> driverBuffer(HostRead), floorBuffer(HostRead);

    KavtClearFailures();
    const size_t driverBytes = DriverRead("doc.gif", &table, driverBuffer);
    const std::map<std::string, int> driverTags = TagCalls();
    const std::vector<Call> driverCalls = CallsOf(io);
    io.ClearCalls();
    KavtClearFailures();
    TableFiles files(table);
    const size_t floorBytes = FloorRead(files, "doc.gif", floorBuffer);
    EXPECT_EQ(floorBytes, driverBytes);
    EXPECT_EQ(floorBuffer, driverBuffer);  // the last host read's bytes, placed alike
    EXPECT_EQ(TagCalls(), driverTags);
    EXPECT_TRUE(CallsOf(io) == driverCalls) << "reads " << CountOf(CallsOf(io), IoCall::Read) << " against "
                                            << CountOf(driverCalls, IoCall::Read) << ", seeks "
                                            << CountOf(CallsOf(io), IoCall::Seek) << " against "
                                            << CountOf(driverCalls, IoCall::Seek);
    EXPECT_EQ(io.OpenHandles(), 0u);
    // Every page costs its tag list and its colour-map values one by one.
    EXPECT_EQ(driverTags.at("TagListNew"), 1 + Pages(c.gif));
    EXPECT_GT(CountOf(driverCalls, IoCall::Read), 0u);

    io.ClearCalls();
    KavtClearFailures();
    const int driverPages = DriverScan("doc.gif", &table);
    const std::map<std::string, int> driverScanTags = TagCalls();
    const std::vector<Call> driverScanCalls = CallsOf(io);
    io.ClearCalls();
    KavtClearFailures();
    EXPECT_EQ(FloorScan(files, "doc.gif"), driverPages);
    EXPECT_EQ(TagCalls(), driverScanTags);
    EXPECT_TRUE(CallsOf(io) == driverScanCalls);
}

// The built-in table's calls, logged on their way to it.
std::vector<Call> *builtinLog = nullptr;
IoFunctionTable builtin;

IoHandle KAV_CALL LogOpen(const void *name, int32_t format, int32_t code, const void *base, int32_t mode) {
    builtinLog->push_back({IoCall::Open, 0, 0});
    return builtin.open(name, format, code, base, mode);
}
int32_t KAV_CALL LogClose(IoHandle handle) {
    builtinLog->push_back({IoCall::Close, 0, 0});
    return builtin.close(handle);
}
int32_t KAV_CALL LogRead(IoHandle handle, void *buffer, uint32_t count) {
    builtinLog->push_back({IoCall::Read, count, 0});
    return builtin.read(handle, buffer, count);
}
int32_t KAV_CALL LogSeek(IoHandle handle, int32_t distance, int32_t method) {
    builtinLog->push_back({IoCall::Seek, distance, method});
    return builtin.seek(handle, distance, method);
}

// The floor's platform calls, logged the same way.
class LoggedPlatformFiles {
public:
    explicit LoggedPlatformFiles(std::vector<Call> &log) : log_(log) {}
    IoHandle Open(const std::string &name, int32_t format, int32_t code, const void *base, int32_t mode) {
        log_.push_back({IoCall::Open, 0, 0});
        return files_.Open(name, format, code, base, mode);
    }
    int32_t Read(IoHandle h, void *to, uint32_t n) {
        log_.push_back({IoCall::Read, n, 0});
        return files_.Read(h, to, n);
    }
    int32_t Seek(IoHandle h, int32_t distance, int32_t method) {
        log_.push_back({IoCall::Seek, distance, method});
        return files_.Seek(h, distance, method);
    }
    int32_t Close(IoHandle h) {
        log_.push_back({IoCall::Close, 0, 0});
        return files_.Close(h);
    }

private:
    std::vector<Call> &log_;
    PlatformFiles files_;
};

TEST_P(FloorCalls, StraightToThePlatformTheBuiltInTablesCalls) {
    const FloorCase &c = GetParam();
    TempDir dir;
    ASSERT_TRUE(dir.Write(u"doc.gif", c.gif));
    const std::string path = dir.NarrowFile(u"doc.gif");
    GifDocument *doc = nullptr;
    ASSERT_EQ(KavGifNew(&doc), 0);
    ASSERT_EQ(KavGifGetIOFnsW(doc, &builtin), 0);
    KavGifFree(doc);
    // A read makes no other calls.
    const IoFunctionTable logged = {builtin.version, nullptr, nullptr, LogOpen, LogClose, nullptr, LogRead, LogSeek, {}, 0};
    std::vector<Call> driverCalls, floorCalls;
    std::vector<uint8_t> driverBuffer(HostRead), floorBuffer(HostRead);

    builtinLog = &driverCalls;
    KavtClearFailures();
    const size_t driverBytes = DriverRead(path, &logged, driverBuffer);
    builtinLog = nullptr;
    const std::map<std::string, int> driverTags = TagCalls();
    KavtClearFailures();
    LoggedPlatformFiles files(floorCalls);
    EXPECT_EQ(FloorRead(files, path, floorBuffer), driverBytes);
    EXPECT_EQ(floorBuffer, driverBuffer);
    EXPECT_EQ(TagCalls(), driverTags);
    EXPECT_TRUE(floorCalls == driverCalls) << "reads " << CountOf(floorCalls, IoCall::Read) << " against "
                                           << CountOf(driverCalls, IoCall::Read) << ", seeks "
                                           << CountOf(floorCalls, IoCall::Seek) << " against "
                                           << CountOf(driverCalls, IoCall::Seek);
    EXPECT_GT(driverTags.at("TagSetValues"), 0);
}

INSTANTIATE_TEST_SUITE_P(Files, FloorCalls, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<FloorCase> &info) { return info.param.name; });

// A stream the floor cannot read ends it with nothing left open.
TEST(FloorCallsRefused, AStreamThatDoesNotParseLeavesNothingOpen) {
    RecordingIo io;
    io.files["bad.gif"] = GifBuilder().Header("GIF89a", 1, 1, 0).Byte(0x00).Get();
    io.files["none.gif"] = GifBuilder().Header("GIF89a", 1, 1, 0).Trailer().Get();
    TableFiles files(io.Table());
    std::vector<uint8_t> buffer(HostRead);
    for (const char *name : {"bad.gif", "none.gif", "missing.gif"}) {
        EXPECT_EQ(FloorRead(files, name, buffer), SIZE_MAX) << name;
        EXPECT_LT(FloorScan(files, name), 0) << name;
        EXPECT_EQ(io.OpenHandles(), 0u) << name;
    }
}

}  // namespace

// Found by gtest beside the bench's own type.
void PrintTo(const Shape &s, std::ostream *os) { *os << s.name; }

namespace {

// Pages of the bench's shape, their data cut to a size a test writes in a
// moment; each page's colour map of its own.
std::vector<Page> ShapePages(const Shape &shape) {
    const size_t bytes = std::min(shape.bytesPerImage, std::max<size_t>(2000, shape.bytesPerImage / 200));
    std::vector<Page> pages(static_cast<size_t>(shape.images));
    for (size_t k = 0; k < pages.size(); ++k) {
        pages[k].colorMap = ColorMapOfTable(Noise(768, static_cast<uint32_t>(k + 100)));
        pages[k].data = Noise(bytes, static_cast<uint32_t>(k));
    }
    return pages;
}

class FloorWriteCalls : public ::testing::TestWithParam<Shape> {};

// Writing the shape's pages: the floor makes as many calls of every tag
// operation as the driver and the bench's host do together, and the host
// sets what the writer reads (the file holds each page's own colours).
TEST_P(FloorWriteCalls, TheSameTagCallsAsTheDriverAndItsHost) {
    const Shape &shape = GetParam();
    const std::vector<Page> pages = ShapePages(shape);
    RecordingIo io;
    const IoFunctionTable table = io.Table();
    KavtClearFailures();
    DriverWrite("out.gif", &table, pages, shape.subBlock);
    const std::map<std::string, int> driverTags = TagCalls();
    ASSERT_EQ(io.OpenHandles(), 0u);
    const std::vector<uint8_t> &file = io.files.at("out.gif");
    ASSERT_GT(file.size(), 13u + 768u);
    // Page 1's colours are the global table.
    for (int e = 0; e < 256; ++e) {
        ASSERT_EQ(file[static_cast<size_t>(13 + 3 * e)], pages[0].colorMap[static_cast<size_t>(e)] >> 8) << e;
    }

    KavtClearFailures();
    int fileCalls = 0;
    EXPECT_TRUE(FloorWrite("out.gif", pages, file.data(), [&] { ++fileCalls; }));
    EXPECT_EQ(fileCalls, 1);
    EXPECT_EQ(TagCalls(), driverTags);
    // Every page costs its tag list and its colour-map values one by one.
    EXPECT_EQ(driverTags.at("TagListNew"), 1 + shape.images);
    EXPECT_GE(driverTags.at("TagGetValues"), 768 * shape.images);
}

INSTANTIATE_TEST_SUITE_P(Shapes, FloorWriteCalls, ::testing::ValuesIn(Shapes),
                         [](const ::testing::TestParamInfo<Shape> &info) { return std::string(info.param.name); });

}  // namespace
