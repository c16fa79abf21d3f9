// A file the user named as a command's output, written in full or not at
// all: the bytes go to a new temporary file beside it (its name plus a
// suffix no other file has, created exclusively), which takes the name only
// once it is complete and its data synced, replacing what was there in one
// step (the folder synced after it). The temporary file is held open and
// locked from its create on, and what a killed run left for the same name
// is removed before a new one is made. On any failure the temporary file
// is removed: a file that was there stays as it was, a
// missing one stays missing. Standard output ("-") and files that are no
// regular files (devices, pipes) are written in place, as they cannot be
// replaced.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "partfile.h"

class OutputFile {
public:
    explicit OutputFile(const char *name);
    ~OutputFile();  // removes the temporary file unless it took the name
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Makes the temporary file. False with the system's reason: when an
    // existing file of the name may not be written, or the temporary file
    // cannot be made (in which case Name() is still the name it was to
    // have, so that the driver can be asked to create it and say why not).
    bool Create(std::string &reason);
    // The name to write to: the temporary file's, or the user's own for a
    // file written in place. Empty when Create found nothing to write to.
    const std::string &Name() const { return writeName_; }
    // Writes the bytes as the whole of the file, made first. False with the
    // system's reason.
    bool Write(const std::vector<uint8_t> &bytes, std::string &reason);
    // Puts the complete temporary file, synced, in place of the user's file.
    // False with the system's reason, the temporary file removed (or, when
    // only the folder could not be synced, in place).
    bool Commit(std::string &reason);

private:
    void Discard();  // removes the temporary file

    std::string name_;
    std::filesystem::path target_;  // the file replaced: links followed
    std::filesystem::path temp_;    // empty when written in place
    std::string writeName_;
    PartFile part_;
    bool inPlace_ = false;
    bool committed_ = false;
};

// Writes the bytes as the whole file through an OutputFile (a file that
// cannot be written in full is left as it was), or to standard output for
// "-".
bool WriteWholeFile(const char *name, const std::vector<uint8_t> &bytes, std::string &reason);
