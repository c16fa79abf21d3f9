// Other programs, for tests and tools that need a helper program running
// beside them (the network tests' local servers).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

using ProcessId = intptr_t;
constexpr ProcessId NoProcess = -1;
// A process that runs but that the system gives no handle to: a program of
// the host system started from a Windows emulation.
constexpr ProcessId UnheldProcess = 0;

// Starts argv[0], an absolute path in the host system's form (a POSIX path
// is taken as one on Windows too when the system can map it), with the
// arguments exactly as given: no shell, no expansion. NoProcess on failure.
ProcessId StartProcess(const std::vector<std::string> &argv);
// Ends a process from StartProcess and waits for it to go; an unheld
// process is left to end by itself.
void StopProcess(ProcessId process);

// How a process from StartProcess ended: its exit code (-1 when it was
// ended by a signal) and the peak of its resident memory in bytes (-1 when
// the system does not tell).
struct ProcessEnd {
    int exitCode = -1;
    int64_t peakResidentBytes = -1;
};
// Waits for a held process to end by itself and releases it; false for an
// unheld process or when the wait fails.
bool WaitForProcess(ProcessId process, ProcessEnd *end);

// Sets a variable of this process's environment, which started programs
// inherit; a null value removes it.
bool SetEnvironmentValue(const char *name, const char *value);

// A local path in the form programs of the host system take: the path
// itself on POSIX, the host's own path under a Windows emulation; empty
// when there is no such form.
std::string HostSystemPath(const char16_t *path);

}  // namespace platform
