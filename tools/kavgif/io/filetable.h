// The tool's own I/O table for the local files it opens. The driver's
// built-in table makes one system call per length byte and per sub-block
// (it is unbuffered by design); a host is free to do better, and the tool
// does: a file opened for reading is read through a 64 KiB read buffer, so
// that a large file costs no more than a small one; a file the driver
// creates is written through a 64 KiB buffer, written out by a read, a
// close and a write that lands outside it (a seek writes nothing, so that
// a page's close, which goes back to the header and on to the page's end,
// writes the page's bytes and its end in one write). (A memory map of the
// input is slower in the benchmarks, and a mapped file that another
// program truncates kills its reader with a signal; a read finds the
// shorter file instead: a file that ends before the size it had when it
// was opened fails every read from then on.) A file that cannot seek (a
// pipe, a FIFO) is kept as it is read, from its start, as standard input
// is: the driver seeks back and forth in it as in a file.
//
// Names the table does not serve itself go on to the table behind it (the
// built-in one), unchanged: "mem:" names, URLs, names with a base location,
// opens for writing, creates with attribute bits. Where its own open or
// create fails, the table behind is asked in its place, so that the
// driver's own codes describe the failure; the system's reason for the
// table's own failure is kept in the name's note. A file the tool made
// itself (the new file of a replace) is served from the descriptor the
// tool holds, whatever the open asks and even with --direct: its name is
// never opened, so that no one who can write its folder can swap the file
// for a link between the tool's create and the driver's. A write failure
// found by a flush is returned by the call that flushed (read, write or
// close), and kept in the file's note: the driver takes the code of a
// failed close (or of the seek that finds the lost bytes missing) for its
// own, and the tool reports the write's code in its place. A write the
// system takes only part of is written on for the rest. Every read and
// write names its offset, so that the system's file is never moved for a
// transfer. What a page's close writes over (the header) goes through at
// once, and so does the trailer byte written right after a block
// terminator, so that a page the driver reports finished is in the file;
// no seek lands past the bytes written (a failed flush lost the rest). A
// header the close writes again as the handle last wrote it, no other
// handle having written since, is left as it is: the file already holds
// it.
#pragma once

#include <cstdint>
#include <memory>

#include "abi/iotable.h"
#include "platform/platform.h"

struct GifDocument;
struct LoadedDriver;

constexpr uint32_t FileTableBufferSize = 64 * 1024;

// What went wrong with a file the table served: the code of the first
// write of it that failed (0: none did), and whether it shrank while it was
// read. Kept from the file's first open or create in the table (or after
// Forget of its name), across its handles, open or closed.
struct FileTableNote {
    int32_t writeFailure = 0;
    bool changedWhileRead = false;
    // The system error (a Windows number, as platform::LastSystemError
    // gives it) of the table's own failed open or create of the name; 0
    // when none failed.
    uint32_t openFailure = 0;
    // What a read from the file's start found, for telling the user what a
    // file that is no GIF is: its first bytes (up to 16, none for an
    // empty file) and its size when it was opened (-1 where the
    // system has none, a pipe).
    bool headRead = false;
    uint8_t head[16] = {};
    uint32_t headLength = 0;
    int64_t size = -1;
};

// What serves a file the tool holds: a new handle of it (NoFile with the
// system's error set on failure), emptied first for a create. The handle
// may share its file position with other handles of the file (a
// duplicated descriptor): the table names the offset of every transfer.
struct FileTableServer {
    platform::FileHandle (*handle)(void *context, bool create);
    void *context;
};

// One table: a document's (host/hostdoc.h), its handles, notes and served
// names its own. Another document's table shares nothing with it, on this
// thread or another (io/tablestamps.h). One thread uses a table at a time.
class FileTable {
public:
    FileTable();
    ~FileTable();  // closes the files of handles still open
    FileTable(const FileTable &) = delete;
    FileTable &operator=(const FileTable &) = delete;

    // The table's functions, with `behind` as the table it passes other
    // names to (the table's own functions leave it as it was: it is never
    // behind itself); null functions when the process has too many tables
    // open to make another.
    IoFunctionTable Over(const IoFunctionTable &behind);
    // Puts the table in the document, in front of the table it has: 0 or
    // the driver's negative code.
    int Install(const LoadedDriver &driver, GifDocument *doc);
    // Whether the table serves the user's files too (false: the table
    // behind opens them, the tool's --direct; files the tool holds are
    // served all the same). True at first.
    void UseOwnFiles(bool use);

    // `name` as the driver named the file.
    FileTableNote NoteOf(const char16_t *name) const;
    // Drops the note the closed handles of the name left: a new session
    // on the file starts clean. (A handle still open keeps its own: a file
    // cut short under it stays so.)
    void Forget(const char16_t *name);
    // A failed call's code (negative) as the tool reports it for a
    // document on the file: the code of the write the note holds, where
    // one failed (a full disk found by a flush that a write or a close
    // made, which the driver reports as its own seek or close failure),
    // else `code` itself.
    int32_t SessionCode(const char16_t *name, int32_t code) const;
    // Handles of the table not closed yet (its own and those passed on).
    int OpenHandles() const;

    // From now on opens and creates of `name` (as the driver names the
    // file) are served by `server`, never by opening the name; Unserve
    // ends that. Handles still open keep their own file.
    void Serve(const char16_t *name, const FileTableServer &server);
    void Unserve(const char16_t *name);

    // The table's calls, as its functions make them.
    IoHandle Create(const void *name, int32_t format, int32_t code, const void *base, int32_t flags);
    int32_t Remove(const void *name, int32_t arg);
    IoHandle Open(const void *name, int32_t format, int32_t code, const void *base, int32_t mode);
    int32_t Close(IoHandle handle);
    int32_t Write(IoHandle handle, const void *buffer, uint32_t count);
    int32_t Read(IoHandle handle, void *buffer, uint32_t count);
    int32_t Seek(IoHandle handle, int32_t distance, int32_t method);

    struct State;

private:
    std::unique_ptr<State> state_;
};
