// A scratch directory for tests on real files, removed with everything in it
// when the TempDir goes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TempDir {
public:
    TempDir();  // fails the running test when no directory can be made
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    bool Ok() const { return !path_.empty(); }
    const std::u16string &Path() const { return path_; }
    // The path of a file in the directory, wide and in the narrow form of
    // the built-in narrow table (UTF-8 on POSIX, the ANSI code page on Windows).
    std::u16string File(const std::u16string &leaf) const;
    std::string NarrowFile(const std::u16string &leaf) const;

    // Direct access through the platform layer, independent of the
    // operations under test. Write replaces the file; Read returns its
    // bytes, or nothing when it cannot be read.
    bool Write(const std::u16string &leaf, const std::vector<uint8_t> &bytes) const;
    std::vector<uint8_t> Read(const std::u16string &leaf) const;
    bool Exists(const std::u16string &leaf) const;
    std::vector<std::u16string> Names() const;
    std::vector<std::u16string> Names(const std::u16string &leaf) const;
    // Makes the directory `leaf` (a path below this one, whose parent exists).
    bool MakeDirectory(const std::u16string &leaf) const;

private:
    std::u16string path_;
};

// Makes a directory the process's current one while it lives, and goes
// back to the one before afterwards.
class WorkingIn {
public:
    explicit WorkingIn(const TempDir &directory);
    ~WorkingIn();
    WorkingIn(const WorkingIn &) = delete;
    WorkingIn &operator=(const WorkingIn &) = delete;
    bool Ok() const { return ok_; }

private:
    std::u16string before_;
    bool ok_ = false;
};

// Bytes 0, 1, 2, ... 255, 0, 1, ... of the given length.
std::vector<uint8_t> CountingBytes(size_t n);
