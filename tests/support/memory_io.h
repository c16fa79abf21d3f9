// An IoFunctionTable over one file held in memory, with no call log: for
// the fuzz harnesses and the benchmarks, where RecordingIo's log would cost
// more than the driver. Every name reaches the same file. One MemoryIo is
// active at a time (the table's operations are plain functions).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "abi/iotable.h"

class MemoryIo {
public:
    MemoryIo();
    ~MemoryIo();
    MemoryIo(const MemoryIo &) = delete;
    MemoryIo &operator=(const MemoryIo &) = delete;

    // The file is `size` bytes at `data`, kept by the caller; writes and
    // creates are refused.
    void ReadOnly(const uint8_t *data, size_t size);
    // A writable file holding `initial`; without one, no file exists until
    // the driver creates it.
    void Writable(std::vector<uint8_t> initial);
    void WritableMissing();

    IoFunctionTable Table() const;
    // The file's bytes: the writable file, or the read-only view copied.
    std::vector<uint8_t> Bytes() const;
    const std::vector<uint8_t> &WritableBytes() const { return file_; }
    bool Exists() const { return exists_; }
    // Handles the driver has not closed.
    int OpenHandles() const { return openHandles_; }
    // The call `index` calls from now on (0: the next one), of whatever
    // kind, returns `result` and does nothing else, but a close still ends
    // its handle; with `shortTransfer`, a read instead delivers and a write
    // writes half the bytes asked for (rounded down), and the write returns
    // -4509, as the built-in layer answers a disk that filled up. A negative
    // index fails nothing.
    void FailCall(int index, int32_t result, bool shortTransfer = false);
    // The deaths no restore follows, armed like FailCall: a disk on which
    // that call and every later one fail with `result` (a close still ends
    // its handle); or a process killed before that call, which leaves the
    // file as it stood then in FileAtKill() while the calls go on as usual.
    void DieFrom(int index, int32_t result);
    void KillAt(int index);
    // Whether the call armed with FailCall, DieFrom or KillAt has come.
    bool FailureCame() const { return came_; }
    // After a kill: whether the file existed then, and its bytes.
    bool ExistedAtKill() const { return existedAtKill_; }
    const std::vector<uint8_t> &FileAtKill() const { return fileAtKill_; }

    static MemoryIo *current;

    // Used by the table's operations.
    const uint8_t *View() const { return readOnly_ ? view_ : file_.data(); }
    size_t Size() const { return readOnly_ ? viewSize_ : file_.size(); }
    bool readOnly_ = true;
    bool exists_ = false;
    const uint8_t *view_ = nullptr;
    size_t viewSize_ = 0;
    std::vector<uint8_t> file_;
    int64_t pos_ = 0;
    int openHandles_ = 0;
    int calls_ = 0;
    int failAt_ = -1;
    int32_t failResult_ = 0;
    bool failShort_ = false;
    enum class Death { None, Disk, Kill } death_ = Death::None;
    bool came_ = false;
    bool existedAtKill_ = false;
    std::vector<uint8_t> fileAtKill_;
    // For the call about to be made, of `count` bytes: true when it fails
    // with `result`; otherwise false, with count cut for a short transfer
    // (and `cut` set).
    bool Failing(uint32_t &count, int32_t &result, bool &cut);
};
