// Open and scan, reading every page and writing every page of each shape.
// Scans and reads are timed against their floor (floor.h), the calls the
// driver must make through the same table, or straight to the platform
// layer for the built-in one, and the same tag calls; each is shown beside
// giflib moving the same raw blocks from a file or from memory. Writes are
// timed against a bare loop replaying the driver's file calls straight to
// the platform layer (the built-in layer is unbuffered by design), and
// through memory and the tool's tables beside giflib.
#include <algorithm>
#include <cstring>
#include <vector>

#include "cases.h"
#include "abi/entrytable.h"
#include "abi/iotable.h"
#include "filetable.h"
#include "fixtures.h"
#include "platform/platform.h"
#include "support/memory_io.h"

namespace {

constexpr size_t HostReadChunk = 64 * 1024;
// What the driver may cost beyond the calls it must make.
constexpr double FloorGoal = 1.10;

// ---- the bare loop of a write: the file calls the built-in table made,
// recorded once and replayed straight to the platform layer

struct FileCall {
    enum Kind { Open, Create, Read, Write, Seek, Close } kind;
    int32_t count;   // bytes of a read or write, distance of a seek
    int32_t method;  // of a seek; the open mode of an open
};

std::vector<FileCall> *recording = nullptr;
IoFunctionTable builtin;  // the table a new document gets

IoHandle KAV_CALL RecordCreate(const void *name, int32_t format, int32_t code, const void *base, int32_t flags) {
    recording->push_back({FileCall::Create, 0, flags});
    return builtin.create(name, format, code, base, flags);
}
IoHandle KAV_CALL RecordOpen(const void *name, int32_t format, int32_t code, const void *base, int32_t mode) {
    recording->push_back({FileCall::Open, 0, mode});
    return builtin.open(name, format, code, base, mode);
}
int32_t KAV_CALL RecordClose(IoHandle handle) {
    recording->push_back({FileCall::Close, 0, 0});
    return builtin.close(handle);
}
int32_t KAV_CALL RecordWrite(IoHandle handle, const void *buffer, uint32_t count) {
    recording->push_back({FileCall::Write, static_cast<int32_t>(count), 0});
    return builtin.write(handle, buffer, count);
}
int32_t KAV_CALL RecordRead(IoHandle handle, void *buffer, uint32_t count) {
    recording->push_back({FileCall::Read, static_cast<int32_t>(count), 0});
    return builtin.read(handle, buffer, count);
}
int32_t KAV_CALL RecordSeek(IoHandle handle, int32_t distance, int32_t method) {
    recording->push_back({FileCall::Seek, distance, method});
    return builtin.seek(handle, distance, method);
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

template <typename Run>
std::vector<FileCall> Record(Run run) {
    builtin = BuiltinTable();
    std::vector<FileCall> calls;
    recording = &calls;
    run(&RecordingTable);
    recording = nullptr;
    return calls;
}

// The same calls on the same file, each straight to the platform layer.
void Replay(const std::u16string &path, const std::vector<FileCall> &calls, std::vector<uint8_t> &buffer) {
    using namespace platform;
    FileHandle file = NoFile;
    for (const FileCall &c : calls) {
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
            case FileCall::Write: WriteLocalFile(file, buffer.data(), static_cast<uint32_t>(c.count), &done); break;
            case FileCall::Seek: SeekLocalFile(file, c.count, c.method, &position); break;
            case FileCall::Close:
                CloseLocalFile(file);
                file = NoFile;
                break;
        }
    }
    if (file != NoFile) CloseLocalFile(file);
}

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
        const IoFunctionTable table = FileTableOver(BuiltinTable());
        std::vector<uint8_t> buffer(HostReadChunk);
        for (auto _ : state) expect(DriverRead(f.path, &table, buffer), f);
        CountBytes(state, f.dataBytes);
    }, Name("read_all", "floor_tool_tables", shape), FloorGoal, 0, Name("read_all", "giflib_file", shape));
    RegisterCase(Name("read_all", "floor_tool_tables", shape), [s, expect](benchmark::State &state) {
        const Fixture &f = FixtureOf(*s);
        TableFiles files(FileTableOver(BuiltinTable()));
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

    // write every page
    RegisterCase(Name("write_all", "builtin", shape), [s](benchmark::State &state) {
        const Fixture &f = FixtureOf(*s);
        const std::string out = ScratchPath("out.gif");
        for (auto _ : state) DriverWrite(out, nullptr, f);
        CountBytes(state, f.dataBytes);
    }, Name("write_all", "bare_calls", shape), 1.15);
    RegisterCase(Name("write_all", "bare_calls", shape), [s](benchmark::State &state) {
        const Fixture &f = FixtureOf(*s);
        const std::string out = ScratchPath("out.gif");
        const auto calls = Record([&](const IoFunctionTable *t) { DriverWrite(out, t, f); });
        std::vector<uint8_t> buffer(HostReadChunk);
        for (auto _ : state) Replay(Wide(out), calls, buffer);
        CountBytes(state, f.dataBytes);
    }, Name("write_all", "giflib_file", shape));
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
    }, Name("write_all", "giflib_memory", shape));
    RegisterCase(Name("write_all", "tool_tables", shape), [s](benchmark::State &state) {
        const Fixture &f = FixtureOf(*s);
        const std::string out = ScratchPath("out.gif");
        const IoFunctionTable table = FileTableOver(BuiltinTable());
        for (auto _ : state) DriverWrite(out, &table, f);
        CountBytes(state, f.dataBytes);
    }, Name("write_all", "giflib_file", shape), 1.0);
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
