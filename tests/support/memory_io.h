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
};
