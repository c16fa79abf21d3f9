// peak_run REPORT PROGRAM [ARGS...]: runs the program to its end and writes
// its peak resident memory in bytes to REPORT; exits with its exit code.
// The benchmark starts programs through this small process, because a
// program started straight from the benchmark is counted with the memory
// of the process that started it (the files the benchmark holds).
#include <cstdio>
#include <string>
#include <vector>

#include "platform/process.h"

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: peak_run REPORT PROGRAM [ARGS...]\n");
        return 2;
    }
    const std::vector<std::string> program(argv + 2, argv + argc);
    const platform::ProcessId process = platform::StartProcess(program);
    platform::ProcessEnd end;
    if (process == platform::NoProcess || !platform::WaitForProcess(process, &end)) {
        std::fprintf(stderr, "peak_run: cannot run %s\n", argv[2]);
        return 127;
    }
    FILE *report = std::fopen(argv[1], "w");
    if (!report || std::fprintf(report, "%lld\n", static_cast<long long>(end.peakResidentBytes)) < 0 ||
        std::fclose(report) != 0) {
        std::fprintf(stderr, "peak_run: cannot write %s\n", argv[1]);
        return 127;
    }
    return end.exitCode < 0 ? 128 : end.exitCode;
}
