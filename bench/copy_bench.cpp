// `kavgif copy` of a file as a whole process, against a giflib program
// copying the same raw blocks, and `kavgif export ... all` of many small
// pages; each with the peak resident memory of the process (counter
// peak_MiB, the largest of the iterations).
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "cases.h"
#include "fixtures.h"
#include "platform/process.h"

namespace {

constexpr double MiB = 1024.0 * 1024.0;

struct Copier {
    const char *side;
    std::vector<std::string> program;  // the program and its arguments before IN OUT
    double goal;                       // against giflib's copy, 0: none
    double peakGoalMiB;                // for the 50 MB file, 0: none
    const char *reference;             // a side shown beside it, for comparison only (null: none)
};

// Files of the whole-process cases beside the transfer shapes: a 100 KB
// animation of 48 small frames, and a GIF of one small image, on which a
// process's start is most of its time.
constexpr Shape Animation100k = {"anim100k", 36, 2000, 255};
constexpr Shape OneSmall = {"one_small", 1, 2000, 255};

// giftext where installed (Debian's giflib-tools), else empty.
std::string GiftextPath() {
    for (const char *path : {"/usr/bin/giftext", "/usr/local/bin/giftext"}) {
        if (std::ifstream(path).good()) return path;
    }
    return {};
}

// Runs the program to its end, started straight from here: a case whose
// time is mostly a start is not given another process's start on top.
void RunStraight(const std::vector<std::string> &program) {
    const platform::ProcessId process = platform::StartProcess(program);
    if (process == platform::NoProcess) Fail("cannot start " + program[0]);
    platform::ProcessEnd end;
    if (!platform::WaitForProcess(process, &end)) Fail("cannot wait for " + program[0]);
    if (end.exitCode != 0) Fail(program[0] + " " + program[1] + " failed with exit code " + std::to_string(end.exitCode));
}

// Runs of a start-sized case within one measurement, and of the copy of a
// file under a megabyte, whose few milliseconds one run measures poorly.
constexpr int StartIterations = 40;
constexpr size_t SmallFileBytes = 1u << 20;
constexpr int SmallFileIterations = 10;

}  // namespace

// Runs the program to its end through peak_run; its peak resident memory
// in bytes.
int64_t RunToEnd(const std::string &peakRun, const std::vector<std::string> &program) {
    const std::string report = ScratchPath("peak.txt");
    std::vector<std::string> argv = {peakRun, report};
    argv.insert(argv.end(), program.begin(), program.end());
    const platform::ProcessId process = platform::StartProcess(argv);
    if (process == platform::NoProcess) Fail("cannot start " + peakRun);
    platform::ProcessEnd end;
    if (!platform::WaitForProcess(process, &end)) Fail("cannot wait for " + peakRun);
    if (end.exitCode != 0) Fail(program[0] + " " + program[1] + " failed with exit code " + std::to_string(end.exitCode));
    std::ifstream in(report);
    long long peak = -1;
    in >> peak;
    return peak;
}

void RegisterCopyCases(const std::string &programDirectory) {
    const std::string tool = programDirectory + "kavgif";
    const std::string rawcopy = programDirectory + "giflib_rawcopy";
    const std::string peakRun = programDirectory + "peak_run";
    // The tool puts its copy in place synced (data, then the folder after
    // the rename), which giflib's copy does not: giflib's copy put in place
    // the same way is shown beside the tool's, its ratio against the plain one
    // the cost of that.
    const std::vector<Copier> copiers = {
        {"kavgif", {tool, "copy"}, 1.0, 32, "giflib_rawcopy_synced"},
        {"kavgif_direct", {tool, "copy", "--direct"}, 0, 0, nullptr},
        // Both files in memory, never more: the input and the copy.
        {"kavgif_memcopy", {tool, "memcopy"}, 0, 105, nullptr},
        {"giflib_rawcopy", {rawcopy}, 0, 0, nullptr},
        {"giflib_rawcopy_synced", {rawcopy, "--synced"}, 0, 0, nullptr},
    };
    std::vector<const Shape *> copied;
    for (const Shape &shape : Shapes) copied.push_back(&shape);
    copied.push_back(&Animation100k);
    for (const Shape *s : copied) {
        const Shape &shape = *s;
        const std::string peer = std::string("copy/giflib_rawcopy/") + shape.name;
        const bool fiftyMegabytes = std::string(shape.name) == "frames200";
        for (const Copier &c : copiers) {
            const std::string name = std::string("copy/") + c.side + "/" + shape.name;
            const bool isPeer = name == peer;
            RegisterCase(name, [s, c, peakRun](benchmark::State &state) {
                const Fixture &f = FixtureOf(*s);
                std::vector<std::string> argv = c.program;
                argv.push_back(f.path);
                argv.push_back(ScratchPath("copy.gif"));
                int64_t peak = 0;
                for (auto _ : state) peak = std::max(peak, RunToEnd(peakRun, argv));
                state.counters["peak_MiB"] = static_cast<double>(peak) / MiB;
                state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.bytes.size()));
            }, isPeer ? std::string() : peer, c.goal, fiftyMegabytes ? c.peakGoalMiB : 0,
               c.reference ? std::string("copy/") + c.reference + "/" + shape.name : std::string())
                ->Iterations(shape.images * shape.bytesPerImage < SmallFileBytes ? SmallFileIterations : 1);
        }
    }
    // info of a one-image GIF against giftext describing it, and the start
    // alone: help (no driver loaded), --version (the driver loaded) and the
    // floor of a start that loads the driver (a C program loading its three
    // libraries and nothing else), shown beside info.
    const std::string giftext = GiftextPath();
    if (!giftext.empty()) {
        const std::string peer = "info/giftext/one_small";
        const std::string floor = "start/floor_libraries/one_small";
        RegisterCase(peer, [giftext](benchmark::State &state) {
            const std::vector<std::string> argv = {giftext, FixtureOf(OneSmall).path};
            for (auto _ : state) RunStraight(argv);
        })->Iterations(StartIterations);
        struct Start {
            std::string name;
            std::vector<std::string> program;
            bool reads;  // the program takes the one-image GIF
        };
        const std::vector<Start> starts = {
            {"info/kavgif/one_small", {tool, "info"}, true},
            {"start/kavgif_help/one_small", {tool, "help"}, false},
            {"start/kavgif_version/one_small", {tool, "--version"}, false},
            {floor, {programDirectory + "start_floor", programDirectory}, false}};
        for (const Start &s : starts) {
            const bool info = s.name.rfind("info/", 0) == 0;
            RegisterCase(s.name, [s](benchmark::State &state) {
                std::vector<std::string> argv = s.program;
                if (s.reads) argv.push_back(FixtureOf(OneSmall).path);
                for (auto _ : state) RunStraight(argv);
            }, peer, info ? 1.0 : 0, 0, info ? floor : std::string())->Iterations(StartIterations);
        }
    }
    // export all of 256 small pages: one replaced file each, a sync of its
    // data and of the folder per page.
    RegisterCase("export/kavgif_all/frames256", [tool, peakRun](benchmark::State &state) {
        const std::vector<std::string> argv = {tool, "export", FramesGifPath(), "all", ScratchPath("pages")};
        int64_t peak = 0;
        for (auto _ : state) peak = std::max(peak, RunToEnd(peakRun, argv));
        state.counters["peak_MiB"] = static_cast<double>(peak) / MiB;
    })->Iterations(1);
}
