#include "io/filetable.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "abi/errors.h"
#include "abi/gifformat.h"
#include "files/localname.h"
#include "io/routetable.h"
#include "io/tablefront.h"
#include "io/tablestamps.h"

// What one table holds: the table its other names go to, the files it
// serves from what the tool holds, its handles, and the notes of its
// closed handles.
struct FileTable::State {
    IoFunctionTable behind;
    bool useTable = true;
    // The files the tool holds, by the name the driver knows them by.
    std::vector<std::pair<std::u16string, FileTableServer>> served;
    RouteSlots slots;
    uint64_t writesMade = 0;  // the table's writes so far, of every handle
    // The notes of closed handles that found something, by the file's name.
    std::vector<std::pair<std::u16string, FileTableNote>> closedNotes;
    HeldStamp<FileTable> stamp;
};

namespace {

using State = FileTable::State;

constexpr int64_t MaxPosition = 0x7FFFFFFF;  // the driver's offsets are 32-bit
// What a page's close writes over at the file's start, every page: the
// header and the global colour table.
constexpr uint32_t HeadSize = static_cast<uint32_t>(GifHeaderSize + GifMaxColorTableBytes);

const FileTableServer *ServerOf(const State &table, const void *name) {
    if (!name) return nullptr;
    const auto *wide = static_cast<const char16_t *>(name);
    for (const auto &s : table.served) {
        if (s.first == wide) return &s.second;
    }
    return nullptr;
}

// A handle of a local file the table serves itself, reading or writing.
// Every transfer names its offset (the slot keeps the driver's position
// itself), so that no move of the file comes before it, and a handle that
// shares its position with others (a duplicated descriptor) is not moved
// by them.
struct FileSlot : RouteSlot {
    State *table = nullptr;  // the table the handle is of
    platform::FileHandle file = platform::NoFile;
    std::u16string name;   // as the driver named the file
    FileTableNote note;    // what went wrong with the file so far
    int64_t openSize = -1; // reading: the file's size when it was opened, -1: it cannot seek
    int64_t position = 0;  // where the driver's next transfer happens
    // Reading: file bytes [bufferStart, bufferStart + bufferLength).
    // Writing: bytes not yet written, due at bufferStart.
    std::unique_ptr<uint8_t[]> buffer;
    int64_t bufferStart = 0;
    uint32_t bufferLength = 0;
    // Reading a file that cannot seek (a pipe, a FIFO): every byte read
    // from it so far, from its start, and whether its end was read.
    std::vector<uint8_t> piped;
    bool pipeEnded = false;
    int64_t written = 0;       // writing: the end of what was handed to the system
    int lastByte = -1;         // writing: the byte of a one-byte last write, else -1
    // Writing: the file's first bytes [0, headKnown) as this handle wrote
    // them, while no other handle of the table wrote since (headWrite is
    // the number of the table's last write then).
    uint8_t head[HeadSize] = {};
    uint32_t headKnown = 0;
    uint64_t headWrite = 0;

    FileSlot() = default;
    FileSlot(const FileSlot &) = delete;
    FileSlot &operator=(const FileSlot &) = delete;
    // A slot let go before it was closed (no handle could be made for it).
    ~FileSlot() override {
        if (file != platform::NoFile) platform::CloseLocalFile(file);
    }
};
FileSlot &Of(RouteSlot &slot) { return static_cast<FileSlot &>(slot); }

void AddNote(FileTableNote &to, const FileTableNote &from) {
    if (to.writeFailure == 0) to.writeFailure = from.writeFailure;
    to.changedWhileRead = to.changedWhileRead || from.changedWhileRead;
    if (to.openFailure == 0) to.openFailure = from.openFailure;
    if (!to.headRead && from.headRead) {
        to.headRead = true;
        std::memcpy(to.head, from.head, sizeof to.head);
        to.headLength = from.headLength;
        to.size = from.size;
    }
}

// Keeps what a handle, or an open that made none, found of the file.
void KeepNote(State &table, const std::u16string &name, const FileTableNote &note) {
    if (note.writeFailure == 0 && !note.changedWhileRead && note.openFailure == 0 && !note.headRead) return;
    std::vector<std::pair<std::u16string, FileTableNote>> &closedNotes = table.closedNotes;
    auto known = std::find_if(closedNotes.begin(), closedNotes.end(), [&name](const auto &n) { return n.first == name; });
    if (known == closedNotes.end()) closedNotes.emplace_back(name, note);
    else AddNote(known->second, note);
}

// Notes why the table's own open or create of the name failed, as the
// system said it right after the call.
void NoteOpenFailure(State &table, const void *name) {
    FileTableNote note;
    note.openFailure = platform::LastSystemError();
    KeepNote(table, static_cast<const char16_t *>(name), note);
}

// A failed system call's code, as the built-in table gives the same failure
// for the common case (a full disk) and with the call's own code otherwise.
int32_t SystemFailure(int32_t fallback) {
    const uint32_t error = platform::LastSystemError();
    if (fallback == KavErrWrite && (error == platform::ErrorDiskFull || error == platform::ErrorHandleDiskFull)) return KavErrDiskFull;
    return fallback;
}

// A local name with no base location: one the table serves, unless
// --direct leaves the user's files to the table behind.
bool ServesName(const State &table, const void *name, const void *base) {
    if (!table.useTable || !NamesLocalFile(static_cast<const char16_t *>(name))) return false;
    return !base || static_cast<const char *>(base)[0] == 0;
}

// The file's size as the system has it now, -1 when it cannot tell.
int64_t SystemSize(const FileSlot &s) {
    int64_t size = 0;
    return platform::SeekLocalFile(s.file, 0, platform::FileFromEnd, &size) ? size : -1;
}

// Where a seek of the handle lands: 0 with `*to`, KavErrInvalidParameter
// for a method the table does not know, KavErrSeek for a place before the
// start or past the driver's offsets, or when the system cannot tell the
// size a seek from the end needs. `pending` is the end of bytes the handle
// holds for the file beyond its size (0: none).
int32_t SeekTarget(const FileSlot &s, int32_t distance, int32_t method, int64_t pending, int64_t *to) {
    if (method == IoSeekCurrent) {
        *to = s.position + distance;
    } else if (method == IoSeekStart) {
        *to = distance;
    } else if (method == IoSeekEnd) {
        const int64_t end = SystemSize(s);
        if (end < 0) return SystemFailure(KavErrSeek);
        *to = std::max(end, pending) + distance;
    } else {
        return KavErrInvalidParameter;
    }
    return *to < 0 || *to > MaxPosition ? KavErrSeek : 0;
}

// ---- writing

// Keeps what a write of `count` bytes at `at`, of which `went` reached the
// file, leaves at the file's start: the bytes it wrote, where they join
// what is known; what a failed write may have half written is not known.
void KeepHead(FileSlot &s, const uint8_t *bytes, uint32_t count, int64_t at, uint32_t went) {
    if (s.headWrite != s.table->writesMade) s.headKnown = 0;  // another handle wrote since
    s.headWrite = ++s.table->writesMade;
    if (at >= HeadSize) return;
    const auto start = static_cast<uint32_t>(at);
    if (went < count) s.headKnown = std::min(s.headKnown, start);
    if (start > s.headKnown) return;
    const uint32_t end = static_cast<uint32_t>(std::min<int64_t>(at + went, HeadSize));
    std::memcpy(s.head + start, bytes, end - start);
    s.headKnown = std::max(s.headKnown, end);
}

// Whether a write of the bytes at `at` would leave the file as it is: the
// handle wrote the same bytes there, and no handle wrote since.
bool HoldsAlready(const FileSlot &s, const uint8_t *bytes, uint32_t count, int64_t at) {
    return count > 0 && s.headWrite == s.table->writesMade && at + count <= s.headKnown &&
           std::memcmp(s.head + at, bytes, count) == 0;
}

// Writes the bytes at `at`: 0 or the failure. A system may take part of a
// write (POSIX allows it); the rest is written again, and only a failed
// write or one that moves nothing is a failure. The first failure stays in
// the handle's note: the driver, which takes the code of a failed seek,
// read or close for its own, reports another. `*done` is what went.
int32_t WriteThrough(FileSlot &s, const uint8_t *bytes, uint32_t count, int64_t at, uint32_t *done) {
    uint32_t total = 0;
    int32_t rc = 0;
    // Once even for nothing: a write of nothing still tells whether the file takes writes.
    do {
        uint32_t went = 0;
        if (!platform::WriteLocalFileAt(s.file, bytes + total, count - total, at + total, &went)) {
            rc = SystemFailure(KavErrWrite);
        } else if (went == 0 && count > 0) {
            rc = KavErrDiskFull;
        }
        total += went;
    } while (rc == 0 && total < count);
    s.written = std::max(s.written, at + total);
    KeepHead(s, bytes, count, at, total);
    if (rc != 0 && s.note.writeFailure == 0) s.note.writeFailure = rc;
    *done = total;
    return rc;
}

// Writes the buffered bytes: 0, or the failure of the write, which the
// call that needed the buffer written returns (the bytes not written are
// dropped, as a failed write of them would have dropped them).
int32_t Flush(FileSlot &s) {
    if (s.bufferLength == 0) return 0;
    uint32_t done = 0;
    const int32_t rc = WriteThrough(s, s.buffer.get(), s.bufferLength, s.bufferStart, &done);
    s.bufferStart += done;
    s.bufferLength = 0;
    // Where the failed write left the file is unknown to the driver, which
    // positions it again before its next transfer.
    if (rc != 0) s.position = s.bufferStart;
    return rc;
}

// Whether a one-byte write of `byte` ends a page: the driver finishes
// every page it writes with the block terminator and the trailer, one
// byte each.
bool EndsPage(FileSlot &s, int byte) {
    const bool ends = s.lastByte == GifImageStreamEnd[0] && byte == GifImageStreamEnd[1];
    s.lastByte = byte;
    return ends;
}

// The end of the bytes the handle wrote, those waiting in the buffer too.
int64_t WrittenEnd(const FileSlot &s) {
    return s.bufferLength > 0 ? std::max(s.written, s.bufferStart + s.bufferLength) : s.written;
}

// Whether a write of `count` bytes where the driver stands goes into the
// buffer: new bytes at the end of what was written, or bytes over those
// that wait there, while the buffer has room for them. (What waits always
// starts where the bytes handed to the system end.)
bool GoesIntoBuffer(const FileSlot &s, uint32_t count) {
    if (count >= FileTableBufferSize) return false;
    if (s.bufferLength == 0) return s.position >= s.written;
    return s.position >= s.bufferStart && s.position <= s.bufferStart + s.bufferLength &&
           s.position + count <= s.bufferStart + FileTableBufferSize;
}

int32_t WritingWrite(RouteSlot &slot, const void *buffer, uint32_t count) {
    FileSlot &s = Of(slot);
    const auto *bytes = static_cast<const uint8_t *>(buffer);
    if (count > MaxPosition - s.position) return KavErrDiskFull;
    const bool pageEnd = EndsPage(s, count == 1 ? bytes[0] : -1);
    if (!GoesIntoBuffer(s, count)) {
        // The header a page's close writes again as it was needs no write.
        if (HoldsAlready(s, bytes, count, s.position)) {
            s.position += count;
            return 0;
        }
        // What the driver writes over (a header growing, a trailer put
        // back) goes through at once, after what waits, as with its own
        // table: a failure of such a write leaves the file as that failure
        // leaves it there. So does a write as large as the buffer.
        const int32_t flushed = Flush(s);
        if (flushed != 0) return flushed;
        if (!GoesIntoBuffer(s, count)) {
            uint32_t done = 0;
            const int32_t rc = WriteThrough(s, bytes, count, s.position, &done);
            s.position = s.bufferStart = s.position + done;
            return rc;
        }
    }
    if (s.bufferLength == 0) s.bufferStart = s.position;
    const auto at = static_cast<uint32_t>(s.position - s.bufferStart);
    if (count > 0) std::memcpy(s.buffer.get() + at, bytes, count);
    s.bufferLength = std::max(s.bufferLength, at + count);
    s.position += count;
    // A page the driver reports finished must be in the file: that write
    // goes through. (A data byte 0 followed by a length byte 59 looks the
    // same and only costs an early flush.)
    return pageEnd ? Flush(s) : 0;
}

int32_t WritingRead(RouteSlot &slot, void *buffer, uint32_t count) {
    FileSlot &s = Of(slot);
    const int32_t flushed = Flush(s);
    if (flushed != 0) return flushed;
    uint32_t done = 0;
    if (!platform::ReadLocalFileAt(s.file, buffer, std::min<uint32_t>(count, MaxPosition), s.position, &done)) {
        return SystemFailure(KavErrRead);
    }
    s.position = s.bufferStart = s.position + done;
    return static_cast<int32_t>(done);
}

// A seek writes nothing: the driver's next write may land in the buffer
// again (a page's close goes back to the header, which it writes as it
// was, and then on where the page ends).
int32_t WritingSeek(RouteSlot &slot, int32_t distance, int32_t method) {
    FileSlot &s = Of(slot);
    const int64_t end = WrittenEnd(s);
    int64_t to = 0;
    const int32_t rc = SeekTarget(s, distance, method, end, &to);
    if (rc != 0) return rc;
    // Past the end of what was written lie bytes a failed flush lost: the
    // driver, which took them for written, must not build on them (it
    // puts its trailer back where it stood instead).
    if (to > end) return KavErrSeek;
    s.position = to;
    return static_cast<int32_t>(to);
}

// ---- reading

// Notes the file's first bytes, read from its start: what a file that is
// no GIF is.
void NoteHead(FileSlot &s, const uint8_t *bytes, uint32_t done) {
    if (s.note.headRead) return;
    s.note.headRead = true;
    s.note.headLength = std::min<uint32_t>(done, sizeof s.note.head);
    std::memcpy(s.note.head, bytes, s.note.headLength);
    s.note.size = s.openSize;
}

// Reads a file that cannot seek on until it holds `end` bytes or ends:
// the bytes are kept, so that the driver, which seeks back and forth, reads
// a pipe as it reads a file (standard input is held whole the same way).
int32_t FillPipe(FileSlot &s, int64_t end) {
    while (!s.pipeEnded && static_cast<int64_t>(s.piped.size()) < end) {
        const size_t at = s.piped.size();
        try {
            s.piped.resize(at + FileTableBufferSize);
        } catch (const std::bad_alloc &) {
            return KavErrNoMemory;
        }
        uint32_t done = 0;
        const bool read = platform::ReadLocalFile(s.file, s.piped.data() + at, FileTableBufferSize, &done);
        s.piped.resize(read ? at + done : at);
        if (!read) return SystemFailure(KavErrRead);
        if (at == 0) NoteHead(s, s.piped.data(), done);
        if (done == 0) s.pipeEnded = true;
    }
    return 0;
}

int32_t PipeRead(FileSlot &s, uint8_t *out, uint32_t count) {
    const int32_t filled = FillPipe(s, s.position + count);
    if (filled != 0) return filled;
    const int64_t held = static_cast<int64_t>(s.piped.size());
    const auto take = static_cast<uint32_t>(std::max<int64_t>(0, std::min<int64_t>(count, held - s.position)));
    if (take > 0) std::memcpy(out, s.piped.data() + s.position, take);
    s.position += take;
    return static_cast<int32_t>(take);
}

// Reads through the read buffer, refilled at `position`. A file that ends
// before the size it had when it was opened was cut short while it was
// read (another program truncated it): what is left of it, or what was
// written there since, is no longer the file the driver indexed, and
// every read of the handle from then on fails. A file that cannot seek (a
// pipe, a device) is read as PipeRead reads it.
int32_t BufferedRead(FileSlot &s, uint8_t *out, uint32_t count) {
    if (s.note.changedWhileRead) return KavErrRead;
    if (s.openSize < 0) return PipeRead(s, out, count);
    uint32_t copied = 0;
    while (copied < count) {
        const int64_t end = s.bufferStart + s.bufferLength;
        if (s.position >= s.bufferStart && s.position < end) {
            const uint32_t take = static_cast<uint32_t>(std::min<int64_t>(count - copied, end - s.position));
            std::memcpy(out + copied, s.buffer.get() + (s.position - s.bufferStart), take);
            copied += take;
            s.position += take;
            continue;
        }
        // A request as large as the buffer goes straight to the caller.
        const bool direct = count - copied >= FileTableBufferSize;
        uint8_t *to = direct ? out + copied : s.buffer.get();
        const uint32_t ask = direct ? count - copied : FileTableBufferSize;
        uint32_t done = 0;
        if (!platform::ReadLocalFileAt(s.file, to, ask, s.position, &done)) {
            return copied > 0 ? static_cast<int32_t>(copied) : SystemFailure(KavErrRead);
        }
        if (s.position == 0) NoteHead(s, to, done);
        if (done == 0 && s.position < s.openSize) {
            s.note.changedWhileRead = true;
            return KavErrRead;
        }
        if (direct) {
            // A read of part of what was asked goes on: the end, or a file
            // cut short, shows as a read of nothing.
            copied += done;
            s.position += done;
            if (done == 0) break;
            continue;
        }
        s.bufferStart = s.position;
        s.bufferLength = done;
        if (done == 0) break;  // the end of the file
    }
    return static_cast<int32_t>(copied);
}

int32_t ReadingRead(RouteSlot &slot, void *buffer, uint32_t count) {
    return BufferedRead(Of(slot), static_cast<uint8_t *>(buffer), std::min<uint32_t>(count, MaxPosition));
}

int32_t ReadingWrite(RouteSlot &, const void *, uint32_t) { return KavErrAccessDenied; }

int32_t ReadingSeek(RouteSlot &slot, int32_t distance, int32_t method) {
    FileSlot &s = Of(slot);
    int64_t to = 0;
    const int32_t rc = SeekTarget(s, distance, method, 0, &to);
    if (rc != 0) return rc;
    // A file that cannot seek is read up to the place by the read that needs it.
    s.position = to;
    return static_cast<int32_t>(to);
}

// Closes the file, whatever `rc` (a flush's result) is; the first failure
// is the result.
int32_t CloseFile(FileSlot &s, int32_t rc) {
    const bool closed = platform::CloseLocalFile(s.file);
    s.file = platform::NoFile;
    if (!closed && rc == 0) rc = SystemFailure(KavErrClose);
    KeepNote(*s.table, s.name, s.note);
    return rc;
}

int32_t ReadingClose(RouteSlot &slot) { return CloseFile(Of(slot), 0); }
int32_t WritingClose(RouteSlot &slot) { return CloseFile(Of(slot), Flush(Of(slot))); }

constexpr SlotRoute ReadingRoute = {ReadingClose, ReadingRead, ReadingWrite, ReadingSeek};
constexpr SlotRoute WritingRoute = {WritingClose, WritingRead, WritingWrite, WritingSeek};

// The slot of a file the table serves itself, with its buffer, made before
// the file is opened (a create empties it): null when memory runs out.
std::unique_ptr<FileSlot> NewFileSlot(State &table, const void *name, const SlotRoute &route) {
    auto slot = RouteSlots::Make<FileSlot>();
    if (!slot) return nullptr;
    slot->table = &table;
    slot->route = &route;
    slot->buffer.reset(new (std::nothrow) uint8_t[FileTableBufferSize]);
    if (!slot->buffer) return nullptr;
    try {
        slot->name = static_cast<const char16_t *>(name);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    return slot;
}

// Writes out what the table's writing handles of the name hold, before
// another handle of the file is made: it finds every byte written so far.
// (A flush that fails is noted and found by its own handle's next seek.)
void FlushWritersOf(const State &table, const void *name) {
    const auto *wide = static_cast<const char16_t *>(name);
    table.slots.Each([wide](RouteSlot &slot) {
        if (!RouteSlots::Forwarded(slot) && slot.route == &WritingRoute && Of(slot).name == wide) Flush(Of(slot));
    });
}

// The handle of the slot, now holding the open file, or KavErrNoMemory (the
// file is closed with the slot). A file read from notes its size now: a
// read that finds the end before it finds a file that shrank. (A pipe or a
// device has none.)
IoHandle Adopt(State &table, std::unique_ptr<FileSlot> slot, platform::FileHandle file) {
    slot->file = file;
    if (slot->route == &ReadingRoute) slot->openSize = SystemSize(*slot);
    return table.slots.Add(std::move(slot));
}

// A handle of a file the tool holds, from its server; KavErrOpen or
// KavErrCreate, the system's reason noted, when none can be had. The name
// is not given to the table behind: that would open it.
IoHandle ServedHandle(State &table, const FileTableServer &server, const void *name, const SlotRoute &route) {
    const bool create = &route == &WritingRoute;
    std::unique_ptr<FileSlot> slot = NewFileSlot(table, name, route);
    if (!slot) return KavErrNoMemory;
    FlushWritersOf(table, name);
    const platform::FileHandle file = server.handle(server.context, create);
    if (file == platform::NoFile) {
        NoteOpenFailure(table, name);
        return create ? KavErrCreate : KavErrOpen;
    }
    return Adopt(table, std::move(slot), file);
}

// The table's own open or create of a local name; where the system refuses
// it, the table behind is asked in its place, its reason noted.
template <typename Ask>
IoHandle OpenOwn(State &table, const void *name, const SlotRoute &route, uint32_t access, uint32_t share,
                 uint32_t disposition, Ask askBehind) {
    std::unique_ptr<FileSlot> slot = NewFileSlot(table, name, route);
    if (!slot) return KavErrNoMemory;
    FlushWritersOf(table, name);
    const platform::FileHandle file = platform::OpenLocalFile(static_cast<const char16_t *>(name), access, share,
                                                              disposition, platform::FileAttributeNormal);
    if (file == platform::NoFile) {
        NoteOpenFailure(table, name);
        return table.slots.Forward(askBehind(), table.behind);
    }
    return Adopt(table, std::move(slot), file);
}

}  // namespace

FileTable::FileTable() : state_(std::make_unique<State>()) {}
FileTable::~FileTable() = default;

IoHandle FileTable::Open(const void *name, int32_t format, int32_t code, const void *base, int32_t mode) {
    State &t = *state_;
    if (const FileTableServer *server = ServerOf(t, name)) return ServedHandle(t, *server, name, ReadingRoute);
    const auto askBehind = [&] { return t.behind.open(name, format, code, base, mode); };
    if ((mode & 3) != 0 || !ServesName(t, name, base)) return t.slots.Forward(askBehind(), t.behind);
    return OpenOwn(t, name, ReadingRoute, platform::FileAccessRead, platform::FileShareRead, platform::FileOpenExisting,
                   askBehind);
}

IoHandle FileTable::Create(const void *name, int32_t format, int32_t code, const void *base, int32_t flags) {
    State &t = *state_;
    if (const FileTableServer *server = ServerOf(t, name)) return ServedHandle(t, *server, name, WritingRoute);
    const auto askBehind = [&] { return t.behind.create(name, format, code, base, flags); };
    if ((flags & ~IoCreateOnlyNew) != 0 || !ServesName(t, name, base)) return t.slots.Forward(askBehind(), t.behind);
    return OpenOwn(t, name, WritingRoute, platform::FileAccessRead | platform::FileAccessWrite,
                   platform::FileShareRead | platform::FileShareWrite,
                   (flags & IoCreateOnlyNew) ? platform::FileCreateNew : platform::FileCreateAlways, askBehind);
}

// A file the tool holds is removed by the tool, through what it holds,
// never by its name here.
int32_t FileTable::Remove(const void *name, int32_t arg) {
    return ServerOf(*state_, name) ? KavErrDelete : state_->behind.remove(name, arg);
}

int32_t FileTable::Close(IoHandle handle) { return handle == 0 ? 0 : state_->slots.Close(handle); }
int32_t FileTable::Write(IoHandle handle, const void *buffer, uint32_t count) {
    return state_->slots.Write(handle, buffer, count);
}
int32_t FileTable::Read(IoHandle handle, void *buffer, uint32_t count) {
    return state_->slots.Read(handle, buffer, count);
}
int32_t FileTable::Seek(IoHandle handle, int32_t distance, int32_t method) {
    return state_->slots.Seek(handle, distance, method);
}

IoFunctionTable FileTable::Over(const IoFunctionTable &table) {
    const IoFunctionTable own = state_->stamp.Functions(this);
    if (table.open != own.open) state_->behind = table;
    return own;
}

FileTableNote FileTable::NoteOf(const char16_t *name) const {
    FileTableNote note;
    if (!name) return note;
    for (const auto &closed : state_->closedNotes) {
        if (closed.first == name) AddNote(note, closed.second);
    }
    state_->slots.Each([&](RouteSlot &slot) {
        if (!RouteSlots::Forwarded(slot) && Of(slot).name == name) AddNote(note, Of(slot).note);
    });
    return note;
}

int32_t FileTable::SessionCode(const char16_t *name, int32_t code) const {
    if (code >= 0) return code;
    const int32_t written = NoteOf(name).writeFailure;
    return written != 0 ? written : code;
}

void FileTable::Forget(const char16_t *name) {
    if (!name) return;
    auto &closedNotes = state_->closedNotes;
    closedNotes.erase(std::remove_if(closedNotes.begin(), closedNotes.end(),
                                     [name](const auto &n) { return n.first == name; }),
                      closedNotes.end());
}

int FileTable::OpenHandles() const { return state_->slots.Count(); }

void FileTable::Serve(const char16_t *name, const FileTableServer &server) {
    Unserve(name);
    state_->served.emplace_back(name, server);
}

void FileTable::Unserve(const char16_t *name) {
    auto &served = state_->served;
    served.erase(std::remove_if(served.begin(), served.end(), [name](const auto &s) { return s.first == name; }),
                 served.end());
}

void FileTable::UseOwnFiles(bool use) { state_->useTable = use; }

int FileTable::Install(const LoadedDriver &driver, GifDocument *doc) {
    const IoFunctionTable table = state_->stamp.Functions(this);
    if (!table.open) return KavErrNoMemory;
    return InstallTableInFront(driver, doc, table, state_->behind);
}
