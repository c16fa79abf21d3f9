// A file the user named as a command's output, written in full or not at
// all: the bytes go to a new temporary file beside it (its name plus a
// suffix no other file has, created exclusively), which takes the name only
// once it is complete and its data synced, replacing what was there in one
// step (the folder synced after it). The file to replace is the one the
// system reaches by the name, links followed as the system follows them; a
// link that names nothing and a loop of links are refused. The temporary
// file is held open and locked from its create on and reached only through
// what holds it: the driver's creates and opens of its name are served from
// it by the I/O tables of the documents it is served in (ServeIn). What a killed run left for the same name is
// removed before a new one is made. On any failure the temporary file is
// removed: a file that was there stays as it was, a missing one stays
// missing. Standard output ("-") and files that are no regular files
// (devices, pipes, FIFOs) cannot be replaced, nor seek back as the driver
// does while it writes, nor be read back: their bytes are gathered whole in
// memory (served by the memory tables of the documents it is served in, as
// for "-"), checked there, and written
// at Commit in one pass, to standard output or through the descriptor the
// tool opened on the device when it was found (never made, emptied or
// opened again by its name). A failure before Commit sends nothing. Names
// that are no local files ("mem:" names) are the driver's to write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "files/partfile.h"
#include "io/filetable.h"
#include "io/memorytable.h"

class OutputFile {
public:
    explicit OutputFile(const char *name);
    // The file `leaf` of a held folder (which outlives it), named `name` in
    // what is said of it.
    OutputFile(const HeldFolder &folder, const std::string &leaf, const std::string &name);
    ~OutputFile();  // removes the temporary file unless it took the name
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Makes the temporary file (or opens the device or pipe, a FIFO
    // waiting for its reader). False with the system's reason, Name() then
    // empty: a link that names nothing, a loop of links, a directory, an
    // existing file the user may not write, a temporary file that cannot be
    // made. What the user should know of a replace (a file of several
    // names) is said on standard error.
    bool Create(std::string &reason);
    // The driver's code (negative) for why Create failed.
    int FailureCode() const { return failureCode_; }
    // The name to give the driver: the temporary file's, "-" for what is
    // gathered in memory (standard output, a device or pipe), or a name the
    // driver writes itself. Empty when Create found nothing to write to.
    const std::string &Name() const { return writeName_; }
    // Whether the bytes are gathered in memory until Commit.
    bool Gathered() const { return gathered_; }
    // Makes the document whose tables these are write (or read back) the
    // file by Name(): the temporary file from what holds it, what is
    // gathered as the memory table's standard output. The file outlives
    // the document.
    void ServeIn(FileTable &files, MemoryTable &memory);
    // Whether the bytes went to a temporary file of its own, which the
    // steps of Commit below put in place.
    bool OnDisk() const { return local_ && made_ && !gathered_; }
    // Adds the bytes at the end of what the file holds, made first; called
    // as often as the bytes come. False with the system's reason.
    bool Append(const uint8_t *data, size_t size, std::string &reason);
    // Writes the bytes as the whole of the file (an Append to a new one).
    bool Write(const std::vector<uint8_t> &bytes, std::string &reason);
    // Puts the complete temporary file, synced, in place of the user's file,
    // or writes what was gathered in one pass. False with the system's
    // reason, the temporary file removed (or, when only the folder could not
    // be synced, in place); of a device, what it took before a write failed
    // (a reader gone, a full disk) cannot be taken back.
    bool Commit(std::string &reason);

    // Commit in its steps, for files put in place together so that they
    // share the waits for the disk: StartSync once the file is complete
    // (optional), Sync, Place, then SyncFolder once for the files of a
    // folder. A file gathered in memory is Commit's alone.
    //
    // Starts writing the complete file's data to the disk, without waiting.
    void StartSync();
    // Syncs the complete temporary file's data to the disk. It touches
    // nothing but the file's own handle, so that files may be synced on
    // other threads at once. False with the system's reason (the temporary
    // file is then removed with the OutputFile).
    bool Sync(std::string &reason);
    // After Sync: the temporary file takes the user's file's name, its
    // folder not synced. False with the reason, the temporary file removed
    // (or, when another file took its name just before, that file in place).
    bool Place(std::string &reason);
    // After Place: syncs the folder the new file is in. False with the
    // reason, the new file in place.
    bool SyncFolder(std::string &reason);
    // Whether the file is in the folder of `other`, so that one SyncFolder
    // serves both.
    bool SameFolder(const OutputFile &other) const { return part_.SameFolder(other.part_); }
    // Whether the note on a replace waits for PrintNote rather than being
    // said at the create, and that note ("": none).
    void HoldNote() { holdNote_ = true; }
    const std::string &Note() const { return part_.Note(); }
    void PrintNote() const;

private:
    void Serve();    // the held file is served under its name from now on
    void Unserve();
    void Discard();  // removes the temporary file

    std::string name_;
    const HeldFolder *folder_ = nullptr;
    std::string leaf_;
    std::string writeName_;
    std::u16string served_;  // the name tables serve, as the driver reads it
    GatheredStream output_;  // what is gathered in memory
    PartFile part_;
    int failureCode_ = 0;
    bool local_ = false;     // a local file (else the driver's to write)
    bool made_ = false;      // Create succeeded
    bool inPlace_ = false;   // a device or pipe, held open
    bool gathered_ = false;  // standard output, or a device or pipe
    bool committed_ = false;
    bool synced_ = false;
    bool holdNote_ = false;
};

// Writes the bytes as the whole file through an OutputFile (a file that
// cannot be written in full is left as it was), to standard output for
// "-", to a device or pipe in one pass.
bool WriteWholeFile(const char *name, const std::vector<uint8_t> &bytes, std::string &reason);
