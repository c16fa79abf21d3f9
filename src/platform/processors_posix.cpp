// The processors a POSIX process may run on.
#if !defined(_WIN32)

#include <thread>

#if defined(__linux__)
#include <cerrno>

#include <sched.h>
#endif

#include "platform/platform.h"

namespace platform {

unsigned UsableProcessorCount() {
#if defined(__linux__)
    // The set may be larger than the fixed cpu_set_t on a big machine: the
    // call refuses a set too small with EINVAL, so it is grown until it fits.
    for (int cpus = CPU_SETSIZE; cpus <= (1 << 16); cpus *= 2) {
        cpu_set_t *set = CPU_ALLOC(cpus);
        if (!set) break;
        const size_t size = CPU_ALLOC_SIZE(cpus);
        const bool read = sched_getaffinity(0, size, set) == 0;
        const int error = errno;
        const int count = read ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (read) return count > 0 ? static_cast<unsigned>(count) : 1u;
        if (error != EINVAL) break;
    }
#endif
    const unsigned all = std::thread::hardware_concurrency();
    return all ? all : 1u;
}

}  // namespace platform

#endif
