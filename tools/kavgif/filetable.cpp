#include "filetable.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "abi/entrytable.h"
#include "abi/errors.h"
#include "hostdriver.h"
#include "localname.h"

namespace {

using GetIoProc = int(KAV_CALL *)(GifDocument *, IoFunctionTable *);
using SetIoProc = int(KAV_CALL *)(GifDocument *, const IoFunctionTable *);

constexpr int64_t MaxPosition = 0x7FFFFFFF;  // the driver's offsets are 32-bit
constexpr uint32_t ErrorDiskFull = 112;      // ERROR_DISK_FULL
constexpr uint32_t ErrorHandleDiskFull = 39;  // ERROR_HANDLE_DISK_FULL
constexpr uint8_t GifTrailer = 0x3B;
constexpr uint8_t GifBlockTerminator = 0x00;

IoFunctionTable behind;  // the table other names go to
bool useTable = true;

// The files the tool holds, by the name the driver knows them by.
std::vector<std::pair<std::u16string, FileTableServer>> served;

const FileTableServer *ServerOf(const void *name) {
    if (!name) return nullptr;
    const auto *wide = static_cast<const char16_t *>(name);
    for (const auto &s : served) {
        if (s.first == wide) return &s.second;
    }
    return nullptr;
}

enum class Kind { Forwarded, Reading, Writing };

// One open handle of the table.
struct Slot {
    Kind kind = Kind::Forwarded;
    IoHandle forwarded = 0;
    platform::FileHandle file = platform::NoFile;
    std::u16string name;   // as the driver named the file
    FileTableNote note;    // what went wrong with the file so far
    int64_t openSize = -1; // reading: the file's size when it was opened, -1 unknown
    int64_t position = 0;  // where the driver's next transfer happens
    // Reading: file bytes [bufferStart, bufferStart + bufferLength).
    // Writing: bytes not yet written, due at bufferStart.
    std::unique_ptr<uint8_t[]> buffer;
    int64_t bufferStart = 0;
    uint32_t bufferLength = 0;
    int64_t filePosition = 0;  // where the system's file stands
    int64_t written = 0;       // writing: the end of what was handed to the system
    int lastByte = -1;         // writing: the byte of a one-byte last write, else -1
    // Other handles of the file move the system's position (a duplicated
    // descriptor): every transfer positions the file first.
    bool sharesPosition = false;
};
std::vector<std::unique_ptr<Slot>> slots;
// The notes of closed handles that found something, by the file's name.
std::vector<std::pair<std::u16string, FileTableNote>> closedNotes;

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
void KeepNote(const std::u16string &name, const FileTableNote &note) {
    if (note.writeFailure == 0 && !note.changedWhileRead && note.openFailure == 0 && !note.headRead) return;
    auto known = std::find_if(closedNotes.begin(), closedNotes.end(), [&name](const auto &n) { return n.first == name; });
    if (known == closedNotes.end()) closedNotes.emplace_back(name, note);
    else AddNote(known->second, note);
}

// Notes why the table's own open or create of the name failed, as the
// system said it right after the call.
void NoteOpenFailure(const void *name) {
    FileTableNote note;
    note.openFailure = platform::LastSystemError();
    KeepNote(static_cast<const char16_t *>(name), note);
}

IoHandle NewSlot(std::unique_ptr<Slot> slot) {
    size_t k = 0;
    while (k < slots.size() && slots[k]) ++k;
    if (k == slots.size()) slots.emplace_back();
    slots[k] = std::move(slot);
    return static_cast<IoHandle>(k + 1);
}

Slot *FindSlot(IoHandle handle) {
    if (handle <= 0 || static_cast<size_t>(handle) > slots.size()) return nullptr;
    return slots[static_cast<size_t>(handle) - 1].get();
}

// A failed system call's code, as the built-in table gives the same failure
// for the common case (a full disk) and with the call's own code otherwise.
int32_t SystemFailure(int32_t fallback) {
    const uint32_t error = platform::LastSystemError();
    if (fallback == KavErrWrite && (error == ErrorDiskFull || error == ErrorHandleDiskFull)) return KavErrDiskFull;
    return fallback;
}

// A local name with no base location: one the table serves, unless
// --direct leaves the user's files to the table behind.
bool ServesName(const void *name, const void *base) {
    if (!useTable || !NamesLocalFile(static_cast<const char16_t *>(name))) return false;
    return !base || static_cast<const char *>(base)[0] == 0;
}

IoHandle Forwarded(IoHandle inner) {
    if (inner <= 0) return inner;
    auto slot = std::make_unique<Slot>();
    slot->forwarded = inner;
    return NewSlot(std::move(slot));
}

bool Seek(Slot &s, int64_t to, int method, int64_t *position) {
    if (!platform::SeekLocalFile(s.file, to, method, position)) return false;
    s.filePosition = *position;
    return true;
}

// Whether the system's file must be moved to `to` before a transfer there.
bool MustSeek(const Slot &s, int64_t to) { return s.sharesPosition || s.filePosition != to; }

// Writes the bytes at the system's file position: 0 or the failure. A
// system may take part of a write (POSIX allows it); the rest is written
// again, and only a failed write or one that moves nothing is a failure.
// The first failure stays in the handle's note: the driver, which takes
// the code of a failed seek, read or close for its own, reports another.
int32_t WriteThrough(Slot &s, const uint8_t *bytes, uint32_t count) {
    uint32_t total = 0;
    int32_t rc = 0;
    int64_t at = 0;
    if (s.sharesPosition && !Seek(s, s.filePosition, platform::FileFromStart, &at)) {
        rc = SystemFailure(KavErrWrite);
        if (s.note.writeFailure == 0) s.note.writeFailure = rc;
        return rc;
    }
    // Once even for nothing: a write of nothing still tells whether the file takes writes.
    do {
        uint32_t done = 0;
        if (!platform::WriteLocalFile(s.file, bytes + total, count - total, &done)) {
            rc = SystemFailure(KavErrWrite);
        } else if (done == 0 && count > 0) {
            rc = KavErrDiskFull;
        }
        total += done;
    } while (rc == 0 && total < count);
    s.filePosition += total;
    s.written = std::max(s.written, s.filePosition);
    if (rc != 0 && s.note.writeFailure == 0) s.note.writeFailure = rc;
    return rc;
}

// Writes the buffered bytes: 0, or the failure of the write, which the
// call that needed the buffer written returns (the bytes not written are
// dropped, as a failed write of them would have dropped them).
int32_t Flush(Slot &s) {
    if (s.bufferLength == 0) return 0;
    const int32_t rc = WriteThrough(s, s.buffer.get(), s.bufferLength);
    s.bufferStart = s.filePosition;
    s.bufferLength = 0;
    // Where the failed write left the file is unknown to the driver, which
    // positions it again before its next transfer.
    if (rc != 0) s.position = s.filePosition;
    return rc;
}

// A handle of a file the tool holds, from its server; KavErrOpen or
// KavErrCreate, the system's reason noted, when none can be had. The name
// is not given to the table behind: that would open it.
IoHandle ServedHandle(const FileTableServer &server, const void *name, Kind kind) {
    const bool create = kind == Kind::Writing;
    const platform::FileHandle file = server.handle(server.context, create);
    if (file == platform::NoFile) {
        NoteOpenFailure(name);
        return create ? KavErrCreate : KavErrOpen;
    }
    auto slot = std::make_unique<Slot>();
    slot->kind = kind;
    slot->file = file;
    slot->name = static_cast<const char16_t *>(name);
    slot->sharesPosition = server.sharesPosition;
    slot->buffer.reset(new (std::nothrow) uint8_t[FileTableBufferSize]);
    if (!slot->buffer) {
        platform::CloseLocalFile(file);
        return KavErrNoMemory;
    }
    int64_t at = 0;
    if (kind == Kind::Reading && !Seek(*slot, 0, platform::FileFromEnd, &slot->openSize)) slot->openSize = -1;
    if (kind == Kind::Writing && !Seek(*slot, 0, platform::FileFromStart, &at)) {
        NoteOpenFailure(name);
        platform::CloseLocalFile(file);
        return KavErrCreate;
    }
    return NewSlot(std::move(slot));
}

IoHandle KAV_CALL FileTableOpen(const void *name, int32_t format, int32_t code, const void *base, int32_t mode) {
    if (const FileTableServer *server = ServerOf(name)) return ServedHandle(*server, name, Kind::Reading);
    if ((mode & 3) != 0 || !ServesName(name, base)) return Forwarded(behind.open(name, format, code, base, mode));
    const platform::FileHandle file = platform::OpenLocalFile(static_cast<const char16_t *>(name), platform::FileAccessRead,
                                                  platform::FileShareRead, platform::FileOpenExisting,
                                                  platform::FileAttributeNormal);
    if (file == platform::NoFile) {
        NoteOpenFailure(name);
        return Forwarded(behind.open(name, format, code, base, mode));
    }
    auto slot = std::make_unique<Slot>();
    slot->file = file;
    slot->name = static_cast<const char16_t *>(name);
    slot->kind = Kind::Reading;
    slot->buffer.reset(new (std::nothrow) uint8_t[FileTableBufferSize]);
    if (!slot->buffer) {
        platform::CloseLocalFile(file);
        return KavErrNoMemory;
    }
    // The end of a file that can seek: a read that finds the end before it
    // finds a file that shrank. (A pipe or a device has none; the first
    // read seeks back.)
    if (!Seek(*slot, 0, platform::FileFromEnd, &slot->openSize)) slot->openSize = -1;
    return NewSlot(std::move(slot));
}

IoHandle KAV_CALL FileTableCreate(const void *name, int32_t format, int32_t code, const void *base, int32_t flags) {
    if (const FileTableServer *server = ServerOf(name)) return ServedHandle(*server, name, Kind::Writing);
    if ((flags & ~IoCreateOnlyNew) != 0 || !ServesName(name, base)) {
        return Forwarded(behind.create(name, format, code, base, flags));
    }
    auto slot = std::make_unique<Slot>();
    slot->kind = Kind::Writing;
    slot->name = static_cast<const char16_t *>(name);
    slot->buffer.reset(new (std::nothrow) uint8_t[FileTableBufferSize]);
    if (!slot->buffer) return KavErrNoMemory;
    slot->file = platform::OpenLocalFile(static_cast<const char16_t *>(name), platform::FileAccessRead | platform::FileAccessWrite,
                             platform::FileShareRead | platform::FileShareWrite,
                             (flags & IoCreateOnlyNew) ? platform::FileCreateNew : platform::FileCreateAlways,
                             platform::FileAttributeNormal);
    if (slot->file == platform::NoFile) {
        NoteOpenFailure(name);
        return Forwarded(behind.create(name, format, code, base, flags));
    }
    return NewSlot(std::move(slot));
}

// A file the tool holds is removed by the tool, through what it holds,
// never by its name here.
int32_t KAV_CALL FileTableRemove(const void *name, int32_t arg) {
    return ServerOf(name) ? KavErrDelete : behind.remove(name, arg);
}

int32_t KAV_CALL FileTableClose(IoHandle handle) {
    if (handle == 0) return 0;
    Slot *s = FindSlot(handle);
    if (!s) return KavErrInvalidHandle;
    int32_t rc = 0;
    if (s->kind == Kind::Forwarded) {
        rc = behind.close(s->forwarded);
    } else {
        if (s->kind == Kind::Writing) rc = Flush(*s);
        // The file is closed whatever the flush gave; the first failure is the result.
        if (!platform::CloseLocalFile(s->file) && rc == 0) rc = SystemFailure(KavErrClose);
        KeepNote(s->name, s->note);
    }
    slots[static_cast<size_t>(handle) - 1].reset();
    return rc;
}

int32_t KAV_CALL FileTableWrite(IoHandle handle, const void *buffer, uint32_t count) {
    Slot *s = FindSlot(handle);
    if (!s) return KavErrInvalidHandle;
    if (s->kind == Kind::Forwarded) return behind.write(s->forwarded, buffer, count);
    if (s->kind != Kind::Writing) return KavErrAccessDenied;
    if (count > MaxPosition - s->position) return KavErrDiskFull;
    if (s->bufferLength + static_cast<uint64_t>(count) > FileTableBufferSize) {
        const int32_t rc = Flush(*s);
        if (rc != 0) return rc;
    }
    // Only new bytes at the end wait in the buffer. What the driver writes
    // over (a header growing, a trailer put back) goes through at once, in
    // the driver's own writes, as with its own table: a failure of such a
    // write leaves the file as that failure leaves it there.
    const int byte = count == 1 ? static_cast<const uint8_t *>(buffer)[0] : -1;
    const bool trailer = byte == GifTrailer && s->lastByte == GifBlockTerminator;
    s->lastByte = byte;
    if (count >= FileTableBufferSize || s->position < s->written) {
        const int32_t flushed = Flush(*s);
        if (flushed != 0) return flushed;
        const int32_t rc = WriteThrough(*s, static_cast<const uint8_t *>(buffer), count);
        s->position = s->bufferStart = s->filePosition;
        return rc;
    }
    if (count > 0) std::memcpy(s->buffer.get() + s->bufferLength, buffer, count);
    s->bufferLength += count;
    s->position += count;
    // The driver finishes every page it writes with the block terminator and
    // the trailer, one byte each, and a page it reports finished must be in
    // the file: that write goes through. (A data byte 0 followed by a
    // length byte 59 looks the same and only costs an early flush.)
    if (trailer) return Flush(*s);
    return 0;
}

// Reads through the read buffer, refilled at `position`. A file that ends
// before the size it had when it was opened was cut short while it was
// read (another program truncated it): what is left of it, or what was
// written there since, is no longer the file the driver indexed, and
// every read of the handle from then on fails.
int32_t BufferedRead(Slot &s, uint8_t *out, uint32_t count) {
    if (s.note.changedWhileRead) return KavErrRead;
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
        int64_t at = 0;
        if (MustSeek(s, s.position) && !Seek(s, s.position, platform::FileFromStart, &at)) {
            return copied > 0 ? static_cast<int32_t>(copied) : SystemFailure(KavErrRead);
        }
        // A request as large as the buffer goes straight to the caller.
        const bool direct = count - copied >= FileTableBufferSize;
        uint8_t *to = direct ? out + copied : s.buffer.get();
        uint32_t done = 0;
        if (!platform::ReadLocalFile(s.file, to, direct ? count - copied : FileTableBufferSize, &done)) {
            return copied > 0 ? static_cast<int32_t>(copied) : SystemFailure(KavErrRead);
        }
        if (s.position == 0 && !s.note.headRead) {
            s.note.headRead = true;
            s.note.headLength = std::min<uint32_t>(done, sizeof s.note.head);
            std::memcpy(s.note.head, to, s.note.headLength);
            s.note.size = s.openSize;
        }
        s.filePosition += done;
        if (done == 0 && s.filePosition < s.openSize) {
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

int32_t KAV_CALL FileTableRead(IoHandle handle, void *buffer, uint32_t count) {
    Slot *s = FindSlot(handle);
    if (!s) return KavErrInvalidHandle;
    auto *out = static_cast<uint8_t *>(buffer);
    switch (s->kind) {
        case Kind::Forwarded: return behind.read(s->forwarded, buffer, count);
        case Kind::Reading: return BufferedRead(*s, out, std::min<uint32_t>(count, MaxPosition));
        case Kind::Writing: {
            const int32_t flushed = Flush(*s);
            if (flushed != 0) return flushed;
            int64_t at = 0;
            if (MustSeek(*s, s->position) && !Seek(*s, s->position, platform::FileFromStart, &at)) {
                return SystemFailure(KavErrRead);
            }
            uint32_t done = 0;
            if (!platform::ReadLocalFile(s->file, out, std::min<uint32_t>(count, MaxPosition), &done)) {
                return SystemFailure(KavErrRead);
            }
            s->filePosition += done;
            s->position = s->bufferStart = s->filePosition;
            return static_cast<int32_t>(done);
        }
    }
    return KavErrInvalidHandle;
}

int32_t KAV_CALL FileTableSeek(IoHandle handle, int32_t distance, int32_t method) {
    Slot *s = FindSlot(handle);
    if (!s) return KavErrInvalidHandle;
    if (s->kind == Kind::Forwarded) return behind.seek(s->forwarded, distance, method);
    if (method != IoSeekStart && method != IoSeekCurrent && method != IoSeekEnd) return KavErrInvalidParameter;
    if (s->kind == Kind::Writing) {
        const int32_t flushed = Flush(*s);
        if (flushed != 0) return flushed;
    }
    int64_t to = 0;
    if (method == IoSeekCurrent) {
        to = s->position + distance;
    } else if (method == IoSeekStart) {
        to = distance;
    } else {
        int64_t size = 0;
        if (!Seek(*s, 0, platform::FileFromEnd, &size)) return SystemFailure(KavErrSeek);
        to = size + distance;
    }
    if (to < 0 || to > MaxPosition) return KavErrSeek;
    // Reading needs the system's file moved only when the buffer does not
    // hold the place; the next refill moves it. Writing moves it now, so
    // that a file that cannot seek says so here.
    if (s->kind == Kind::Writing) {
        // Past the end of what reached the file lie bytes a failed flush
        // lost: the driver, which took them for written, must not build on
        // them (it puts its trailer back where it stood instead).
        if (to > s->written) return KavErrSeek;
        int64_t at = 0;
        if (s->filePosition != to && !Seek(*s, to, platform::FileFromStart, &at)) return SystemFailure(KavErrSeek);
        s->bufferStart = to;
    } else if (s->kind == Kind::Reading && (to < s->bufferStart || to > s->bufferStart + s->bufferLength)) {
        int64_t at = 0;
        if (!Seek(*s, to, platform::FileFromStart, &at)) return SystemFailure(KavErrSeek);
        s->bufferStart = to;
        s->bufferLength = 0;
    }
    s->position = to;
    return static_cast<int32_t>(to);
}

}  // namespace

IoFunctionTable FileTableOver(const IoFunctionTable &table) {
    if (table.open != FileTableOpen) behind = table;
    return {IoVersionWide, FileTableCreate, FileTableRemove, FileTableOpen, FileTableClose,
            FileTableWrite, FileTableRead, FileTableSeek, {}, 0};
}

FileTableNote FileTableNoteOf(const char16_t *name) {
    FileTableNote note;
    if (!name) return note;
    for (const auto &closed : closedNotes) {
        if (closed.first == name) AddNote(note, closed.second);
    }
    for (const auto &slot : slots) {
        if (slot && slot->kind != Kind::Forwarded && slot->name == name) AddNote(note, slot->note);
    }
    return note;
}

int32_t FileTableSessionCode(const char16_t *name, int32_t code) {
    if (code >= 0) return code;
    const int32_t written = FileTableNoteOf(name).writeFailure;
    return written != 0 ? written : code;
}

void FileTableForget(const char16_t *name) {
    if (!name) return;
    closedNotes.erase(std::remove_if(closedNotes.begin(), closedNotes.end(),
                                     [name](const auto &n) { return n.first == name; }),
                      closedNotes.end());
}

int FileTableOpenHandles() {
    int n = 0;
    for (const auto &slot : slots) n += slot ? 1 : 0;
    return n;
}

void FileTableServe(const char16_t *name, const FileTableServer &server) {
    FileTableUnserve(name);
    served.emplace_back(name, server);
}

void FileTableUnserve(const char16_t *name) {
    served.erase(std::remove_if(served.begin(), served.end(), [name](const auto &s) { return s.first == name; }),
                 served.end());
}

void UseFileTable(bool use) { useTable = use; }

int InstallFileTable(const LoadedDriver &driver, GifDocument *doc) {
    IoFunctionTable current;
    int rc = driver.Entry<GetIoProc>(SlotGetIOFnsW)(doc, &current);
    if (rc < 0) return rc;
    if (!IoTableIsWide(current)) return KavErrNotAvailable;
    const IoFunctionTable table = FileTableOver(current);
    rc = driver.Entry<SetIoProc>(SlotSetIOFnsW)(doc, &table);
    return rc < 0 ? rc : 0;
}
