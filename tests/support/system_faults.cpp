/*
 * Counts the local-file calls the platform layer announces through its hook and answers each with
 * a fault or with none. The constructor installs Ask with this object as its context, and the
 * destructor clears the hook. The length of calls_ is the index of the next call, which turns the
 * relative indexes of the arming methods into absolute ones.
 */
#include "support/system_faults.h"

#include "platform/platform.h"
#include "platform/testing.h"

SystemFaults::SystemFaults() { platform::SetFileFaultHook(&SystemFaults::Ask, this); }

SystemFaults::~SystemFaults() { platform::SetFileFaultHook(nullptr, nullptr); }

void SystemFaults::FailCall(int index, uint32_t error, bool partial) {
    // With 5 calls logged, an index of 2 arms call 7, the eighth.
    failAt_ = static_cast<int>(calls_.size()) + index;
    fault_ = {error, partial, 0};
}

void SystemFaults::DieFrom(int index, uint32_t error) {
    dieFrom_ = static_cast<int>(calls_.size()) + index;
    fault_ = {error, false, 0};
}

void SystemFaults::KillAt(int index) { killAt_ = static_cast<int>(calls_.size()) + index; }

platform::FileFault SystemFaults::Ask(void *context, platform::FileCall call, uint32_t count) {
    auto *self = static_cast<SystemFaults *>(context);
    const int index = static_cast<int>(self->calls_.size());
    if (index == self->killAt_) platform::EndProcessNow(KilledExitCode);
    self->calls_.push_back(call);
    // An unset failAt_ of -1 matches no index, but an unset dieFrom_ lies below them all and needs
    // its own test.
    if (index != self->failAt_ && (self->dieFrom_ < 0 || index < self->dieFrom_)) return {};
    platform::FileFault fault = self->fault_;
    fault.partial = fault.partial && (call == platform::FileCall::Read || call == platform::FileCall::Write);
    fault.limit = count / 2;
    return fault;
}

uint32_t SystemErrorOf(platform::FileCall call) {
    switch (call) {
    case platform::FileCall::Open: return 5;
    case platform::FileCall::Write: return 112;
    default: return 1117;
    }
}

const char *FileCallName(platform::FileCall call) {
    // Indexed by the enum's value, so the names must keep the order of platform::FileCall.
    constexpr const char *names[] = {"Open", "Read", "Write", "Seek", "Close"};
    return names[static_cast<int>(call)];
}

int OpenSystemFiles() {
#if defined(_WIN32)
    return -1;
#else
    return static_cast<int>(platform::ListDirectory(u"/proc/self/fd").size());
#endif
}
