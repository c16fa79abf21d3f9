// POSIX side of started programs.
#if !defined(_WIN32)

#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "platform/narrowtext.h"
#include "platform/process.h"

// Spawns programs and ends or awaits them by process id, which serves directly as the ProcessId.
// Each started child should be passed once to StopProcess or WaitForProcess: either one reaps it,
// and the system may then reuse the id.
extern char **environ;

namespace platform {

ProcessId StartProcess(const std::vector<std::string> &argv) {
    if (argv.empty() || argv[0].empty() || argv[0][0] != '/') return NoProcess;
    std::vector<char *> args;
    args.reserve(argv.size() + 1);
    // The pointers borrow argv's own strings, so argv must stay unchanged until the spawn returns.
    for (const std::string &arg : argv) args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    pid_t child = 0;
    // The result is the error number itself, zero for success; errno is not consulted.
    if (posix_spawn(&child, args[0], nullptr, nullptr, args.data(), environ) != 0) return NoProcess;
    return child;
}

void StopProcess(ProcessId process) {
    if (process <= 0) return;
    const pid_t child = static_cast<pid_t>(process);
    kill(child, SIGTERM);
    int status = 0;
    // A signal can interrupt the wait, so it is repeated; leaving early would keep the child as a
    // zombie.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

bool WaitForProcess(ProcessId process, ProcessEnd *end) {
    if (process <= 0 || !end) return false;
    int status = 0;
    rusage usage = {};
    pid_t done = -1;
    do {
        // wait4 reports the usage of this one child, where getrusage would combine all children
        // already waited for.
        done = wait4(static_cast<pid_t>(process), &status, 0, &usage);
    } while (done < 0 && errno == EINTR);
    if (done < 0) return false;
    end->exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    end->peakResidentBytes = static_cast<int64_t>(usage.ru_maxrss) * 1024;  // Linux counts KiB
    return true;
}

bool SetEnvironmentValue(const char *name, const char *value) {
    if (!name || !*name) return false;
    return (value ? setenv(name, value, 1) : unsetenv(name)) == 0;
}

std::string HostSystemPath(const char16_t *path) { return detail::NarrowText(path); }

}  // namespace platform

#endif
