#include "support/memory_io.h"

#include <cstring>
#include <utility>

#include "abi/errors.h"

MemoryIo *MemoryIo::current = nullptr;

namespace {

constexpr IoHandle TheHandle = 1;

MemoryIo &Io() { return *MemoryIo::current; }

// Whether the call about to be made, not a read or write, is the one to
// fail; its result in `result`.
bool CallFails(MemoryIo &io, int32_t &result) {
    uint32_t none = 0;
    bool cut = false;
    return io.Failing(none, result, cut);
}

IoHandle KAV_CALL MemCreate(const void *, int32_t, int32_t, const void *, int32_t createFlags) {
    MemoryIo &io = Io();
    int32_t failed = 0;
    if (CallFails(io, failed)) return failed;
    if (io.readOnly_) return KavErrCreate;
    if ((createFlags & IoCreateOnlyNew) && io.exists_) return KavErrCreate;
    io.file_.clear();
    io.exists_ = true;
    io.pos_ = 0;
    ++io.openHandles_;
    return TheHandle;
}

IoHandle KAV_CALL MemOpen(const void *, int32_t, int32_t, const void *, int32_t) {
    MemoryIo &io = Io();
    int32_t failed = 0;
    if (CallFails(io, failed)) return failed;
    if (!io.exists_) return KavErrNotFound;
    io.pos_ = 0;
    ++io.openHandles_;
    return TheHandle;
}

int32_t KAV_CALL MemRemove(const void *, int32_t) {
    MemoryIo &io = Io();
    int32_t failed = 0;
    if (CallFails(io, failed)) return failed;
    if (io.readOnly_ || !io.exists_) return KavErrDelete;
    io.file_.clear();
    io.exists_ = false;
    return 0;
}

int32_t KAV_CALL MemClose(IoHandle handle) {
    MemoryIo &io = Io();
    int32_t failed = 0;
    const bool fails = CallFails(io, failed);
    if (handle != TheHandle || io.openHandles_ == 0) return KavErrInvalidHandle;
    --io.openHandles_;  // a failed close still ends the handle
    return fails ? failed : 0;
}

int32_t KAV_CALL MemWrite(IoHandle handle, const void *buffer, uint32_t count) {
    MemoryIo &io = Io();
    int32_t failed = 0;
    bool cut = false;
    if (io.Failing(count, failed, cut)) return failed;
    if (handle != TheHandle) return KavErrInvalidHandle;
    if (io.readOnly_) return KavErrAccessDenied;
    const size_t end = static_cast<size_t>(io.pos_) + count;
    if (end > INT32_MAX) return KavErrDiskFull;
    const auto *from = static_cast<const uint8_t *>(buffer);
    const auto pos = static_cast<size_t>(io.pos_);
    if (pos == io.file_.size()) {
        // Appending, as the driver writes a new file: no zeros filled in first.
        if (count == 1) {
            io.file_.push_back(*from);
        } else {
            io.file_.insert(io.file_.end(), from, from + count);
        }
    } else {
        if (io.file_.size() < end) io.file_.resize(end);  // a gap left by a seek reads as zeros
        if (count) std::memcpy(io.file_.data() + pos, from, count);
    }
    io.pos_ = static_cast<int64_t>(end);
    return cut ? KavErrDiskFull : 0;
}

// The bytes a read of `count` gets at the file's position, moved on. The
// driver reads every length byte alone: one byte is stored, not copied.
inline int32_t CopyOut(MemoryIo &io, void *buffer, uint32_t count) {
    const int64_t size = static_cast<int64_t>(io.Size());
    const int64_t left = io.pos_ < size ? size - io.pos_ : 0;
    const int64_t n = count < left ? count : left;
    if (n == 1) {
        *static_cast<uint8_t *>(buffer) = io.View()[io.pos_];
    } else if (n > 0) {
        std::memcpy(buffer, io.View() + io.pos_, static_cast<size_t>(n));
    }
    io.pos_ += n;
    return static_cast<int32_t>(n);
}

// A read when the call armed with FailCall is this one.
[[gnu::noinline]] int32_t ReadArmed(MemoryIo &io, IoHandle handle, void *buffer, uint32_t count) {
    int32_t failed = 0;
    bool cut = false;
    if (io.Failing(count, failed, cut)) return failed;
    if (handle != TheHandle) return KavErrInvalidHandle;
    return CopyOut(io, buffer, count);
}

int32_t KAV_CALL MemRead(IoHandle handle, void *buffer, uint32_t count) {
    MemoryIo &io = Io();
    if (io.calls_ == io.failAt_) return ReadArmed(io, handle, buffer, count);
    ++io.calls_;
    if (handle != TheHandle) return KavErrInvalidHandle;
    return CopyOut(io, buffer, count);
}

int32_t KAV_CALL MemSeek(IoHandle handle, int32_t distance, int32_t method) {
    MemoryIo &io = Io();
    int32_t failed = 0;
    if (CallFails(io, failed)) return failed;
    if (handle != TheHandle) return KavErrInvalidHandle;
    const int64_t from = method == IoSeekStart     ? 0
                         : method == IoSeekCurrent ? io.pos_
                                                   : static_cast<int64_t>(io.Size());
    const int64_t to = from + distance;
    if (to < 0 || to > INT32_MAX) return KavErrSeek;
    io.pos_ = to;
    return static_cast<int32_t>(to);
}

}  // namespace

MemoryIo::MemoryIo() { current = this; }

MemoryIo::~MemoryIo() {
    if (current == this) current = nullptr;
}

void MemoryIo::ReadOnly(const uint8_t *data, size_t size) {
    readOnly_ = true;
    exists_ = true;
    view_ = data;
    viewSize_ = size;
    file_.clear();
    pos_ = 0;
}

void MemoryIo::Writable(std::vector<uint8_t> initial) {
    readOnly_ = false;
    exists_ = true;
    file_ = std::move(initial);
    pos_ = 0;
}

void MemoryIo::WritableMissing() {
    readOnly_ = false;
    exists_ = false;
    file_.clear();  // the room stays: a benchmark writing again measures no allocation
    pos_ = 0;
}

IoFunctionTable MemoryIo::Table() const {
    IoFunctionTable table;
    table.version = IoVersionWide;
    table.create = MemCreate;
    table.remove = MemRemove;
    table.open = MemOpen;
    table.close = MemClose;
    table.write = MemWrite;
    table.read = MemRead;
    table.seek = MemSeek;
    return table;
}

void MemoryIo::FailCall(int index, int32_t result, bool shortTransfer) {
    failAt_ = index < 0 ? -1 : calls_ + index;
    failResult_ = result;
    failShort_ = shortTransfer;
    death_ = Death::None;
    came_ = false;
}

void MemoryIo::DieFrom(int index, int32_t result) {
    FailCall(index, result);
    death_ = Death::Disk;
}

void MemoryIo::KillAt(int index) {
    FailCall(index, 0);
    death_ = Death::Kill;
}

bool MemoryIo::Failing(uint32_t &count, int32_t &result, bool &cut) {
    if (calls_++ != failAt_) return false;
    came_ = true;
    if (death_ == Death::Kill) {
        existedAtKill_ = exists_;
        fileAtKill_ = readOnly_ ? Bytes() : file_;
        return false;
    }
    // A dead disk fails the next call too: the armed call moves on with it,
    // which keeps the common path one comparison.
    if (death_ == Death::Disk) failAt_ = calls_;
    // Only reads and writes have bytes to cut; they alone pass a count.
    if (failShort_ && count > 0) {
        count /= 2;
        cut = true;
        return false;
    }
    result = failResult_;
    return true;
}

std::vector<uint8_t> MemoryIo::Bytes() const {
    return readOnly_ ? std::vector<uint8_t>(view_, view_ + viewSize_) : file_;
}
