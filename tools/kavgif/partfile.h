// The system's side of replacing a named output file (outputfile.cpp): the
// temporary file beside it, held open and locked from its exclusive create
// to its rename, so that its data can be synced through the same
// descriptor and no later run takes it for a leftover; and the removal of
// the temporary files that a killed run left. partfile_posix.cpp and
// partfile_win32.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

// The file a name the user gave reaches, as the driver's files see it: its
// narrow text read as the driver reads it (the ANSI code page on Windows,
// UTF-8 elsewhere), so that the tool and the driver name the same file.
std::filesystem::path PathOfName(const std::string &name);

// The narrow text of a path, to give the driver.
std::string NarrowPathName(const std::filesystem::path &path);

// Whether the existing file may be opened for writing (its contents left
// alone); false with the system's reason.
bool MayWriteFile(const std::filesystem::path &path, std::string &reason);

class PartFile {
public:
    enum class Made { Made, Taken, Failed };
    enum class Replaced { Replaced, NotReplaced, Unsynced };

    PartFile() = default;
    ~PartFile();  // closes the file, leaving it where it is
    PartFile(const PartFile &) = delete;
    PartFile &operator=(const PartFile &) = delete;

    // Makes the file, which must not exist, and locks it. Taken: the name
    // is someone else's (another is to be tried); Failed with the system's
    // reason.
    Made Create(const std::filesystem::path &path, std::string &reason);
    // Gives the new file the permissions of the file it is to replace.
    void CopyMode(std::filesystem::perms perms);
    // Writes the bytes at the end of what the file holds. False with the
    // system's reason.
    bool Write(const uint8_t *data, size_t size, std::string &reason);
    // Syncs the file's data, renames it over `target` and syncs the folder
    // that holds them. NotReplaced: the file keeps its own name (for the
    // caller to remove) and the target is untouched; Unsynced: the file
    // took the target's name but the folder could not be synced. Either
    // with the system's reason.
    Replaced Replace(const std::filesystem::path &target, std::string &reason);
    // Whether a file is held: made, and neither renamed nor closed.
    bool Held() const { return held_ != -1; }
    // Lets the file go, leaving it where it is.
    void Close();

private:

    std::filesystem::path path_;
    intptr_t held_ = -1;    // the descriptor of the create (a handle on Windows)
    intptr_t writer_ = -1;  // Windows: a handle that writes, opened from the held one
};

// Removes the temporary files of `target` that a killed run left in its
// folder: OUT.<16 lowercase hex digits>.part, regular files of this user
// that no live process holds. Nothing else is touched, and a file that
// cannot be examined is left.
void RemoveStaleParts(const std::filesystem::path &target);

// Whether `name` is `base` followed by ".", 16 lowercase hex digits and
// ".part": the name of a temporary file of `base`.
template <class Char>
bool IsPartName(const std::basic_string<Char> &name, const std::basic_string<Char> &base) {
    constexpr size_t Digits = 16;
    const size_t size = base.size() + 1 + Digits + 5;
    if (name.size() != size || name.compare(0, base.size(), base) != 0 || name[base.size()] != Char('.')) {
        return false;
    }
    for (size_t k = base.size() + 1; k < base.size() + 1 + Digits; ++k) {
        const Char c = name[k];
        if (!((c >= Char('0') && c <= Char('9')) || (c >= Char('a') && c <= Char('f')))) return false;
    }
    const Char part[] = {Char('.'), Char('p'), Char('a'), Char('r'), Char('t')};
    return name.compare(size - 5, 5, part, 5) == 0;
}
