// Open and scan, reading every page and writing every page of each shape.
// Scans and reads are timed against their floor (floor.h), the calls the
// driver must make through the same table, or straight to the platform
// layer for the built-in one, and the same tag calls; each is shown beside
// giflib moving the same raw blocks from a file or from memory. Writes are
// timed against their floor the same way: the driver's own calls of the
// table, recorded once and replayed through the same table (straight to
// the platform layer for the built-in one), and the tag calls the driver
// and the bench's host make (floor.h), beside giflib writing the same raw
// blocks.
#include <algorithm>
#include <cstring>
#include <vector>

#include "cases.h"
#include "abi/entrytable.h"
#include "abi/iotable.h"
#include "io/filetable.h"
#include "fixtures.h"
#include "platform/platform.h"
#include "support/memory_io.h"

namespace {

constexpr size_t HostReadChunk = 64 * 1024;
// What the driver may cost beyond the calls it must make.
constexpr double FloorGoal = 1.10;

// ---- the file calls of a write's floor: those the driver made of a
// table, recorded once and replayed, each write with the bytes it wrote
// (a table may look at them: the tool's writes a page's end through at
// once, and a header written again unchanged not at all)

struct FileCall {
    enum Kind { Open, Create, Read, Write, Seek, Close } kind;
    int32_t count;   // bytes of a read or write, distance of a seek; the format of an open or create
    int32_t method;  // of a seek; the open mode of an open, the flags of a create
    int32_t code;    // the I/O code of an open or create
    size_t bytes;    // of a write: where its bytes start in the recording's bytes
};

struct Recording {
    std::vector<FileCall> calls;
    std::vector<uint8_t> bytes;  // what the writes wrote, one after another
};

Recording *recording = nullptr;
IoFunctionTable recorded;  // the table the recording passes the calls to

IoHandle KAV_CALL RecordCreate(const void *name, int32_t format, int32_t code, const void *base, int32_t flags) {
    recording->calls.push_back({FileCall::Create, format, flags, code, 0});
    return recorded.create(name, format, code, base, flags);
}
IoHandle KAV_CALL RecordOpen(const void *name, int32_t format, int32_t code, const void *base, int32_t mode) {
    recording->calls.push_back({FileCall::Open, format, mode, code, 0});
    return recorded.open(name, format, code, base, mode);
}
int32_t KAV_CALL RecordClose(IoHandle handle) {
    recording->calls.push_back({FileCall::Close, 0, 0, 0, 0});
    return recorded.close(handle);
}
int32_t KAV_CALL RecordWrite(IoHandle handle, const void *buffer, uint32_t count) {
    recording->calls.push_back({FileCall::Write, static_cast<int32_t>(count), 0, 0, recording->bytes.size()});
    const auto *bytes = static_cast<const uint8_t *>(buffer);
    recording->bytes.insert(recording->bytes.end(), bytes, bytes + count);
    return recorded.write(handle, buffer, count);
}
int32_t KAV_CALL RecordRead(IoHandle handle, void *buffer, uint32_t count) {
    recording->calls.push_back({FileCall::Read, static_cast<int32_t>(count), 0, 0, 0});
    return recorded.read(handle, buffer, count);
}
int32_t KAV_CALL RecordSeek(IoHandle handle, int32_t distance, int32_t method) {
    recording->calls.push_back({FileCall::Seek, distance, method, 0, 0});
    return recorded.seek(handle, distance, method);
}

// The driver never calls a document table's remove.
const IoFunctionTable RecordingTable = {IoVersionWide, RecordCreate, nullptr, RecordOpen, RecordClose,
                                        RecordWrite, RecordRead, RecordSeek, {}, 0};

// The table a new document gets.
const IoFunctionTable &BuiltinTable() {
    static const IoFunctionTable table = [] {
        IoFunctionTable t;
        GifDocument *doc = nullptr;
        if (KavGifNew(&doc) != 0 || KavGifGetIOFnsW(doc, &t) != 0) Fail("no built-in table");
        KavGifFree(doc);
        return t;
    }();
    return table;
}

// The calls `run` makes of the table it is given, passed on to `table`.
template <typename Run>
Recording Record(const IoFunctionTable &table, Run run) {
    recorded = table;
    Recording r;
    recording = &r;
    run(&RecordingTable);
    recording = nullptr;
    return r;
}

// The same calls on the same file, each straight to the platform layer;
// reads go to `buffer`.
void Replay(const std::u16string &path, const Recording &r, std::vector<uint8_t> &buffer) {
    using namespace platform;
    FileHandle file = NoFile;
    for (const FileCall &c : r.calls) {
        uint32_t done = 0;
        int64_t position = 0;
        switch (c.kind) {
            case FileCall::Open:
                file = OpenLocalFile(path.c_str(), (c.method & 3) == 0 ? FileAccessRead : FileAccessRead | FileAccessWrite,
                                     FileShareRead, FileOpenExisting, FileAttributeNormal);
                break;
            case FileCall::Create:
                file = OpenLocalFile(path.c_str(), FileAccessRead | FileAccessWrite, FileShareRead, FileCreateAlways,
                                     FileAttributeNormal);
                break;
            case FileCall::Read: ReadLocalFile(file, buffer.data(), static_cast<uint32_t>(c.count), &done); break;
            case FileCall::Write: WriteLocalFile(file, r.bytes.data() + c.bytes, static_cast<uint32_t>(c.count), &done); break;
            case FileCall::Seek: SeekLocalFile(file, c.count, c.method, &position); break;
            case FileCall::Close:
                CloseLocalFile(file);
                file = NoFile;
                break;
        }
    }
    if (file != NoFile) CloseLocalFile(file);
}

// The same calls through the table.
void Replay(const IoFunctionTable &table, const std::string &path, const Recording &r, std::vector<uint8_t> &buffer) {
    const std::u16string wide(path.begin(), path.end());
    const void *name = IoTableIsWide(table) ? static_cast<const void *>(wide.c_str()) : path.c_str();
    IoHandle handle = -1;
    for (const FileCall &c : r.calls) {
        switch (c.kind) {
            case FileCall::Open: handle = table.open(name, c.count, c.code, nullptr, c.method); break;
            case FileCall::Create: handle = table.create(name, c.count, c.code, nullptr, c.method); break;
            case FileCall::Read: table.read(handle, buffer.data(), static_cast<uint32_t>(c.count)); break;
            case FileCall::Write: table.write(handle, r.bytes.data() + c.bytes, static_cast<uint32_t>(c.count)); break;
            case FileCall::Seek: table.seek(handle, c.count, c.method); break;
            case FileCall::Close:
                table.close(handle);
                handle = -1;
                break;
        }
    }
    if (handle >= 0) table.close(handle);
}

// The header the driver wrote with page 1, the tags of every later page
// made from it.
const uint8_t *HeaderOf(const Fixture &f) { return f.bytes.data(); }

std::u16string Wide(const std::string &ascii) { return {ascii.begin(), ascii.end()}; }

// ---- cases

std::string Name(const char *what, const char *side, const Shape &shape) {
    return std::string(what) + "/" + side + "/" + shape.name;
}

void CountBytes(benchmark::State &state, size_t perIteration) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(perIteration));
}

void RegisterShape(const Shape &shape) {
    const Shape *s = &shape;
    auto expect = [](size_t got, const Fixture &f) {
        if (got != f.dataBytes) Fail("moved " + std::to_string(got) + " bytes instead of " + std::to_string(f.dataBytes));
    };

    // open + scan
    RegisterCase(Name("scan", "builtin", shape), [s](benchmark::State &state) {
        const Fixture &f = FixtureOf(*s);
        for (auto _ : state) {
            if (DriverScan(f.path, nullptr) != s->images) Fail("the scan found another page count");
        }
        CountBytes(state, f.bytes.size());
    }, Name("scan", "floor_builtin", shape), FloorGoal);
    RegisterCase(Name("scan", "floor_builtin", shape), [s](benchmark::State &state) {
        const Fixture &f = FixtureOf(*s);
        PlatformFiles files;
        for (auto _ : state) {
            if (FloorScan(files, f.path) != s->images) Fail("the floor's scan found another page count");
        }
        CountBytes(state, f.bytes.size());
    });
    // giflib cannot find its images without reading their data: the scan
    // through memory is shown beside giflib reading every record.
    RegisterCase(Name("scan", "memory", shape), [s](benchmark::State &state) {
        const Fixture &f = FixtureOf(*s);
        MemoryIo memory;
        memory.ReadOnly(f.bytes.data(), f.bytes.size());
        const IoFunctionTable table = memory.Table();
        for (auto _ : state) {
            if (DriverScan(f.path, &table) != s->images) Fail("the scan found another page count");
        }
        CountBytes(state, f.bytes.size());
    }, Name("scan", "floor_memory", shape), FloorGoal, 0, Name("read_all", "giflib_memory", shape));
    RegisterCase(Name("scan", "floor_memory", shape), [s](benchmark::State &state) {
        const Fixture &f = FixtureOf(*s);
        MemoryIo memory;
        memory.ReadOnly(f.bytes.data(), f.bytes.size());
        TableFiles files(memory.Table());
        for (auto _ : state) {
            if (FloorScan(files, f.path) != s->images) Fail("the floor's scan found another page count");
        }
        CountBytes(state, f.bytes.size());
    });

    // read every page: the driver through each table against the floor
    // through the same, each floor beside giflib reading the same file
    RegisterCase(Name("read_all", "builtin", shape), [s, expect](benchmark::State &state) {
        const Fixture &f = FixtureOf(*s);
        std::vector<uint8_t> buffer(HostReadChunk);
        for (auto _ : state) expect(DriverRead(f.path, nullptr, buffer), f);
        CountBytes(state, f.dataBytes);
    }, Name("read_all", "floor_builtin", shape), FloorGoal, 0, Name("read_all", "giflib_file", shape));
    RegisterCase(Name("read_all", "floor_builtin", shape), [s, expect](benchmark::State &state) {
        const Fixture &f = FixtureOf(*s);
        std::vector<uint8_t> buffer(HostReadChunk);
        PlatformFiles files;
        for (auto _ : state) expect(FloorRead(files, f.path, buffer), f);
        CountBytes(state, f.dataBytes);
    }, "", 0, 0, Name("read_all", "giflib_file", shape));
    RegisterCase(Name("read_all", "memory", shape), [s, expect](benchmark::State &state) {
        const Fixture &f = FixtureOf(*s);
        MemoryIo memory;
        memory.ReadOnly(f.bytes.data(), f.bytes.size());
        const IoFunctionTable table = memory.Table();
        std::vector<uint8_t> buffer(HostReadChunk);
        for (auto _ : state) expect(DriverRead(f.path, &table, buffer), f);
        CountBytes(state, f.dataBytes);
    }, Name("read_all", "floor_memory", shape), FloorGoal, 0, Name("read_all", "giflib_memory", shape));
    RegisterCase(Name("read_all", "floor_memory", shape), [s, expect](benchmark::State &state) {
        const Fixture &f = FixtureOf(*s);
        MemoryIo memory;
        memory.ReadOnly(f.bytes.data(), f.bytes.size());
        TableFiles files(memory.Table());
        std::vector<uint8_t> buffer(HostReadChunk);
        for (auto _ : state) expect(FloorRead(files, f.path, buffer), f);
        CountBytes(state, f.dataBytes);
    }, "", 0, 0, Name("read_all", "giflib_memory", shape));
    RegisterCase(Name("read_all", "tool_tables", shape), [s, expect](benchmark::State &state) {
        const Fixture &f = FixtureOf(*s);
        FileTable tool;
        const IoFunctionTable table = tool.Over(BuiltinTable());
        std::vector<uint8_t> buffer(HostReadChunk);
        for (auto _ : state) expect(DriverRead(f.path, &table, buffer), f);
        CountBytes(state, f.dataBytes);
    }, Name("read_all", "floor_tool_tables", shape), FloorGoal, 0, Name("read_all", "giflib_file", shape));
    RegisterCase(Name("read_all", "floor_tool_tables", shape), [s, expect](benchmark::State &state) {
        const Fixture &f = FixtureOf(*s);
        FileTable tool;
        TableFiles files(tool.Over(BuiltinTable()));
        std::vector<uint8_t> buffer(HostReadChunk);
        for (auto _ : state) expect(FloorRead(files, f.path, buffer), f);
        CountBytes(state, f.dataBytes);
    }, "", 0, 0, Name("read_all", "giflib_file", shape));
    RegisterCase(Name("read_all", "giflib_file", shape), [s, expect](benchmark::State &state) {
        const Fixture &f = FixtureOf(*s);
        for (auto _ : state) expect(GiflibReadFile(f.path), f);
        CountBytes(state, f.dataBytes);
    });
    RegisterCase(Name("read_all", "giflib_memory", shape), [s, expect](benchmark::State &state) {
        const Fixture &f = FixtureOf(*s);
        for (auto _ : state) expect(GiflibReadMemory(f.bytes), f);
        CountBytes(state, f.dataBytes);
    });

    // write every page: the driver through each table against the floor
    // through the same, each floor beside giflib writing the same file
    RegisterCase(Name("write_all", "builtin", shape), [s](benchmark::State &state) {
        const Fixture &f = FixtureOf(*s);
        const std::string out = ScratchPath("out.gif");
        for (auto _ : state) DriverWrite(out, nullptr, f);
        CountBytes(state, f.dataBytes);
    }, Name("write_all", "floor_builtin", shape), FloorGoal, 0, Name("write_all", "giflib_file", shape));
    RegisterCase(Name("write_all", "floor_builtin", shape), [s](benchmark::State &state) {
        const Fixture &f = FixtureOf(*s);
        const std::string out = ScratchPath("out.gif");
        const auto calls = Record(BuiltinTable(), [&](const IoFunctionTable *t) { DriverWrite(out, t, f); });
        std::vector<uint8_t> buffer(HostReadChunk);
        for (auto _ : state) {
            if (!FloorWrite(out, f.pages, HeaderOf(f), [&] { Replay(Wide(out), calls, buffer); })) Fail("floor write");
        }
        CountBytes(state, f.dataBytes);
    }, "", 0, 0, Name("write_all", "giflib_file", shape));
    RegisterCase(Name("write_all", "memory", shape), [s](benchmark::State &state) {
        const Fixture &f = FixtureOf(*s);
        MemoryIo memory;
        const IoFunctionTable table = memory.Table();
        for (auto _ : state) {
            memory.WritableMissing();
            DriverWrite(f.path, &table, f);
        }
        // Both writers put out the file the fixture holds.
        if (memory.WritableBytes() != f.bytes) Fail("the in-memory copy differs from the file");
        CountBytes(state, f.dataBytes);
    }, Name("write_all", "floor_memory", shape), FloorGoal, 0, Name("write_all", "giflib_memory", shape));
    RegisterCase(Name("write_all", "floor_memory", shape), [s](benchmark::State &state) {
        const Fixture &f = FixtureOf(*s);
        MemoryIo memory;
        const IoFunctionTable table = memory.Table();
        memory.WritableMissing();
        const auto calls = Record(table, [&](const IoFunctionTable *t) { DriverWrite(f.path, t, f); });
        std::vector<uint8_t> buffer(HostReadChunk);
        for (auto _ : state) {
            memory.WritableMissing();
            if (!FloorWrite(f.path, f.pages, HeaderOf(f), [&] { Replay(table, f.path, calls, buffer); })) {
                Fail("floor write");
            }
        }
        if (memory.WritableBytes() != f.bytes) Fail("the floor wrote another file than the driver");
        CountBytes(state, f.dataBytes);
    }, "", 0, 0, Name("write_all", "giflib_memory", shape));
    RegisterCase(Name("write_all", "tool_tables", shape), [s](benchmark::State &state) {
        const Fixture &f = FixtureOf(*s);
        const std::string out = ScratchPath("out.gif");
        FileTable tool;
        const IoFunctionTable table = tool.Over(BuiltinTable());
        for (auto _ : state) DriverWrite(out, &table, f);
        CountBytes(state, f.dataBytes);
    }, Name("write_all", "floor_tool_tables", shape), FloorGoal, 0, Name("write_all", "giflib_file", shape));
    RegisterCase(Name("write_all", "floor_tool_tables", shape), [s](benchmark::State &state) {
        const Fixture &f = FixtureOf(*s);
        const std::string out = ScratchPath("out.gif");
        FileTable tool;
        const IoFunctionTable table = tool.Over(BuiltinTable());
        const auto calls = Record(table, [&](const IoFunctionTable *t) { DriverWrite(out, t, f); });
        std::vector<uint8_t> buffer(HostReadChunk);
        for (auto _ : state) {
            if (!FloorWrite(out, f.pages, HeaderOf(f), [&] { Replay(table, out, calls, buffer); })) Fail("floor write");
        }
        CountBytes(state, f.dataBytes);
    }, "", 0, 0, Name("write_all", "giflib_file", shape));
    RegisterCase(Name("write_all", "giflib_file", shape), [s](benchmark::State &state) {
        const Fixture &f = FixtureOf(*s);
        const std::string out = ScratchPath("giflib.gif");
        for (auto _ : state) GiflibWriteFile(out, f);
        CountBytes(state, f.dataBytes);
    });
    RegisterCase(Name("write_all", "giflib_memory", shape), [s](benchmark::State &state) {
        const Fixture &f = FixtureOf(*s);
        std::vector<uint8_t> out;
        out.reserve(f.bytes.size());
        for (auto _ : state) {
            out.clear();
            GiflibWriteMemory(out, f);
        }
        if (out.size() != f.bytes.size()) Fail("giflib wrote another size than the driver");
        CountBytes(state, f.dataBytes);
    });
}

}  // namespace

benchmark::internal::Benchmark *RegisterCase(const std::string &name, std::function<void(benchmark::State &)> run,
                                             const std::string &peer, double goal, double peakGoalMiB,
                                             const std::string &reference) {
    std::string label;
    if (!peer.empty()) label = "vs " + peer;
    if (goal > 0) label += " goal " + std::to_string(goal);
    if (peakGoalMiB > 0) label += " peak_goal_MiB " + std::to_string(peakGoalMiB);
    if (!reference.empty()) label += " ref " + reference;
    return benchmark::RegisterBenchmark(name.c_str(), [run, label](benchmark::State &state) {
               run(state);
               state.SetLabel(label);
           })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

void RegisterTransferCases() {
    for (const Shape &shape : Shapes) RegisterShape(shape);
}
