/*
 * Gives tests a scratch directory on the real file system and a way to work inside it. The path
 * made in the constructor is the base of every file operation, and an empty path means that none
 * could be made. ADD_FAILURE marks the test failed but lets it run on, so a caller that depends on
 * the directory has to check Ok. A WorkingIn declared after its TempDir is destroyed first, so the
 * process leaves the directory before the tree is removed.
 */
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include "fileio/kavmem.h"
#include "platform/platform.h"
#include "platform/testing.h"

TempDir::TempDir() : path_(platform::MakeTempDirectory()) {
    if (path_.empty()) ADD_FAILURE() << "no temporary directory could be made";
}

TempDir::~TempDir() {
    // An empty path was already reported by the constructor and leaves nothing to remove.
    if (!path_.empty() && !platform::RemoveDirectoryTree(path_.c_str())) {
        ADD_FAILURE() << "the temporary directory could not be removed";
    }
}

std::u16string TempDir::File(const std::u16string &leaf) const { return path_ + platform::PathSeparator + leaf; }

std::string TempDir::NarrowFile(const std::u16string &leaf) const {
    const NarrowCopy copy = MakeNarrowCopy(File(leaf).c_str());
    return copy ? std::string(copy.get()) : std::string();
}

bool TempDir::Write(const std::u16string &leaf, const std::vector<uint8_t> &bytes) const {
    const platform::FileHandle f =
        platform::OpenLocalFile(File(leaf).c_str(), platform::FileAccessRead | platform::FileAccessWrite,
                                platform::FileShareRead | platform::FileShareWrite, platform::FileCreateAlways,
                                platform::FileAttributeNormal);
    if (f == platform::NoFile) return false;
    uint32_t done = 0;
    // A write that succeeds but moves fewer bytes than asked counts as a failure.
    const bool ok = platform::WriteLocalFile(f, bytes.data(), static_cast<uint32_t>(bytes.size()), &done) &&
                    done == bytes.size();
    // The close stands first so that it runs even when the write failed.
    return platform::CloseLocalFile(f) && ok;
}

std::vector<uint8_t> TempDir::Read(const std::u16string &leaf) const {
    std::vector<uint8_t> bytes;
    const platform::FileHandle f = platform::OpenLocalFile(
        File(leaf).c_str(), platform::FileAccessRead, platform::FileShareRead | platform::FileShareWrite,
        platform::FileOpenExisting, platform::FileAttributeNormal);
    if (f == platform::NoFile) return bytes;
    uint8_t chunk[4096];
    uint32_t done = 0;
    // A successful read of 0 bytes is the end of the file; each pass appends just the bytes
    // delivered, as the last chunk is rarely full.
    while (platform::ReadLocalFile(f, chunk, sizeof chunk, &done) && done > 0) {
        bytes.insert(bytes.end(), chunk, chunk + done);
    }
    platform::CloseLocalFile(f);
    return bytes;
}

bool TempDir::Exists(const std::u16string &leaf) const {
    return platform::LocalFileAttributes(File(leaf).c_str()) != platform::NoFileAttributes;
}

std::vector<std::u16string> TempDir::Names() const { return platform::ListDirectory(path_.c_str()); }

std::vector<std::u16string> TempDir::Names(const std::u16string &leaf) const {
    return platform::ListDirectory(File(leaf).c_str());
}

bool TempDir::MakeDirectory(const std::u16string &leaf) const { return platform::MakeDirectory(File(leaf).c_str()); }

WorkingIn::WorkingIn(const TempDir &directory) : before_(platform::WorkingDirectory()) {
    // Without a known directory to go back to, the change is not even tried.
    ok_ = !before_.empty() && directory.Ok() && platform::ChangeWorkingDirectory(directory.Path().c_str());
    if (!ok_) ADD_FAILURE() << "the current directory could not be changed";
}

WorkingIn::~WorkingIn() {
    // Nothing is restored unless the constructor made the change.
    if (ok_ && !platform::ChangeWorkingDirectory(before_.c_str())) {
        ADD_FAILURE() << "the current directory could not be restored";
    }
}

std::vector<uint8_t> CountingBytes(size_t n) {
    std::vector<uint8_t> bytes(n);
    // The cast keeps the low eight bits: index 256 gives 0 and index 300 gives 44.
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i);
    return bytes;
}
