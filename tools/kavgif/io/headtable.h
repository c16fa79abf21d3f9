// The first bytes of a document's file, kept as the driver reads them: the
// version and logical screen are in no tag, and reading them again would
// open the name a second time (a pipe or standard input has nothing left to
// give, a URL would be fetched again, a swapped file would answer for the
// one the driver read).
#pragma once

#include <cstddef>
#include <cstdint>

#include "abi/gifformat.h"
#include "abi/iotable.h"
#include "io/tablestamps.h"

struct GifDocument;
struct LoadedDriver;

// The bytes kept so far: `length` of them from the file's start, at most
// a header's and the largest global colour table after it.
constexpr size_t KeptHeadSize = GifHeaderSize + GifMaxColorTableBytes;
struct FileHead {
    uint8_t bytes[KeptHeadSize] = {};
    size_t length = 0;
};

// A table in front of a document's own, forwarding every call and keeping,
// of the first file the document opens after the install, the bytes its
// reads bring from the file's start. Each document has its own.
class HeadTable {
public:
    // Puts the table in front of the document's and starts the head
    // afresh. 0 or the driver's negative code.
    int Install(const LoadedDriver &driver, GifDocument *doc);
    const FileHead &Kept() const { return head_; }

    // The table's calls, as its functions make them.
    IoHandle Create(const void *name, int32_t format, int32_t code, const void *base, int32_t flags);
    int32_t Remove(const void *name, int32_t arg);
    IoHandle Open(const void *name, int32_t format, int32_t code, const void *base, int32_t mode);
    int32_t Close(IoHandle handle);
    int32_t Write(IoHandle handle, const void *buffer, uint32_t count);
    int32_t Read(IoHandle handle, void *buffer, uint32_t count);
    int32_t Seek(IoHandle handle, int32_t distance, int32_t method);

private:
    void Watch(IoHandle handle);

    IoFunctionTable behind_;  // the document's table before ours
    FileHead head_;
    // The one handle whose reads are kept, and where its next read lands
    // (-1: unknown, after a seek that failed).
    IoHandle watched_ = 0;
    bool watchedOnce_ = false;
    int64_t position_ = 0;
    HeldStamp<HeadTable> stamp_;
};
