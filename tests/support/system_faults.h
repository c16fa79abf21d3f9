// Makes the local-file calls of the platform layer fail, through its test
// seam: while a SystemFaults lives, every call of the process's local files
// is counted and one of them may fail. One lives at a time, on the thread
// that uses the files.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/filefault.h"

// The exit code of a process that SystemFaults::KillAt ended.
constexpr int KilledExitCode = 77;

class SystemFaults {
public:
    SystemFaults();
    ~SystemFaults();
    SystemFaults(const SystemFaults &) = delete;
    SystemFaults &operator=(const SystemFaults &) = delete;

    // The call `index` calls from now on (0: the next) fails with the
    // system error `error`; with `partial`, a read or write instead moves
    // half the bytes asked for (rounded down). See platform::FileFault.
    void FailCall(int index, uint32_t error, bool partial = false);
    // A disk that dies: every call from the call `index` calls from now on
    // fails with the system error `error` (a close still releases its file).
    void DieFrom(int index, uint32_t error);
    // The process ends, as a kill ends it, when the call `index` calls from
    // now on is asked for: that call and every later one never happen.
    void KillAt(int index);
    // The calls so far, in order.
    const std::vector<platform::FileCall> &Calls() const { return calls_; }

private:
    static platform::FileFault Ask(void *context, platform::FileCall call, uint32_t count);
    std::vector<platform::FileCall> calls_;
    int failAt_ = -1;
    int dieFrom_ = -1;
    int killAt_ = -1;
    platform::FileFault fault_{};
};

// The system error a test fails each kind of call with: access denied for
// an open, a full disk for a write, an I/O error otherwise; and the call's
// name for test names.
uint32_t SystemErrorOf(platform::FileCall call);
const char *FileCallName(platform::FileCall call);

// The system files the process holds open, or -1 where that cannot be told.
int OpenSystemFiles();
