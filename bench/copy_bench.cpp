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
};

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
    const std::vector<Copier> copiers = {
        {"kavgif", {tool, "copy"}, 1.0, 32},
        {"kavgif_direct", {tool, "copy", "--direct"}, 0, 0},
        {"kavgif_memcopy", {tool, "memcopy"}, 0, 0},
        {"giflib_rawcopy", {rawcopy}, 0, 0},
    };
    for (const Shape &shape : Shapes) {
        const Shape *s = &shape;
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
            }, isPeer ? std::string() : peer, c.goal, fiftyMegabytes ? c.peakGoalMiB : 0)
                ->Iterations(1);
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
