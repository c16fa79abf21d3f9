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
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

// The file a name the user gave reaches, as the driver's files see it: its
// narrow text read as WideName reads it, so that the tool and the driver
// name the same file.
std::filesystem::path PathOfName(const std::string &name);

// The narrow text of a path, to give the driver.
std::string NarrowPathName(const std::filesystem::path &path);

// Whether the name reaches the file the process's standard output is
// (/dev/stdout, or the file or pipe it was sent to; CON for a console on
// Windows): a command's report then goes to standard error, so that it
// never mixes with the output. Looked at only, never opened for writing.
bool ReachesStandardOutput(const std::string &name);

// Whether links that belong to neither this user nor root are followed on
// the way to an output file (--follow-links); by default they are refused.
void FollowOthersLinks(bool follow);

// A folder a command writes its files in, held from the start: every file
// is made, swept and renamed relative to it, so that whoever can write the
// folder's parent cannot send the later files elsewhere by swapping the
// folder's name for a link. Its path is found with the rules of OUT's.
class HeldFolder {
public:
    HeldFolder() = default;
    ~HeldFolder();
    HeldFolder(const HeldFolder &) = delete;
    HeldFolder &operator=(const HeldFolder &) = delete;

    // Opens the folder `path` names, made first where missing (its missing
    // parents too). False with the reason.
    bool Open(const std::filesystem::path &path, std::string &reason);
    // Whether the path still reaches the held folder.
    bool StillNamed() const;
    const std::filesystem::path &Path() const { return path_; }
    intptr_t Handle() const { return handle_; }

private:
    std::filesystem::path path_;
    intptr_t handle_ = -1;
};

// What a name reaches, as the system follows it.
enum class OutputKind {
    Missing,  // no file: a new one is made in the name's folder
    Regular,  // a file, replaced by a new one in its folder
    Special,  // a device or a pipe, written in place in one pass
};

// The new file of a replace, and the file it replaces. The file is found
// as the system finds it for an open (links followed by the system, with
// its own rules for links in shared folders), its folder held; the new
// file is made in that folder once, exclusively and without following a
// link, and from then on reached only through the descriptor (a handle on
// Windows) of that create: given its mode, owner and group, written, read
// back, locked, synced and renamed, never opened by its name again.
class PartFile {
public:
    enum class Made { Made, Taken, Failed };
    enum class Replaced { Replaced, NotReplaced, Unsynced };

    PartFile() = default;
    ~PartFile();  // closes the file, leaving it where it is
    PartFile(const PartFile &) = delete;
    PartFile &operator=(const PartFile &) = delete;

    // Finds what `path` names. False with the reason (and FailureCode):
    // a link that names nothing or a loop of links (refused as a copy
    // refuses them, OUT left alone), a directory, an existing file the
    // user may not write, a folder that cannot be opened.
    //
    // Links on the way (on Windows symbolic links and junctions) are
    // followed as the system follows them but for a link of a user other
    // than this one and root (unless FollowOthersLinks; on Windows root is
    // SYSTEM, Administrators and TrustedInstaller), and a link that leads
    // to a device, a pipe or a socket (the process's own descriptors in
    // /proc excepted): those are refused with the reason.
    bool Find(const std::filesystem::path &path, OutputKind &kind, std::string &reason);
    // Find for the file `leaf` of a held folder, found relative to it.
    bool FindIn(const HeldFolder &folder, const std::filesystem::path &leaf, OutputKind &kind, std::string &reason);
    // What the user should know of the replace, empty for nothing: the
    // file found had other names, which keep the old file; its owner could
    // not be kept.
    const std::string &Note() const { return note_; }
    // Removes the temporary files of the found file that a killed run
    // left in its folder: its PartBase, ".", 16 lowercase hex digits and
    // ".part", regular files of this user that no live process holds.
    // Nothing else is touched, and a file that cannot be examined is left.
    void RemoveStale();
    // Makes the new file: the found file's PartBase with `suffix`, in its
    // folder, mode 0600, then given the found file's mode, owner and group
    // where the user may (a new name: 0666 less the umask), and locked.
    // Taken: the name is someone else's (another is to be tried); Failed
    // with the system's reason.
    Made Create(const std::string &suffix, std::string &reason);
    // Opens the found device or pipe for writing, without truncating or
    // making anything, and holds it (a FIFO's open waits for a reader);
    // false with the reason and FailureCode (a file put in its place
    // meanwhile is refused).
    bool OpenInPlace(std::string &reason);
    // Holds the process's standard output as a device found and opened
    // (its own descriptor or handle, the C library's stream flushed
    // first); false with the system's reason.
    bool OpenStandardOutput(std::string &reason);
    // Closes the held device or pipe: false with the system's reason when
    // the close reports a failure of what was written.
    bool CloseInPlace(std::string &reason);
    // The held file's name as the driver is given it (it is served by the
    // tool's table, never opened by that name).
    const std::string &Name() const { return name_; }
    // A new handle of the held file (platform::NoFile with the system's
    // error set), emptied first for a create unless written in place.
    intptr_t Handle(bool create);
    // Writes the bytes at the end of what the file holds (a device or pipe:
    // as it takes them, a reader that went away a failure, never a signal).
    // False with the system's reason.
    bool Write(const uint8_t *data, size_t size, std::string &reason);
    // A replace is SyncData, Rename and SyncFolder, each for many files in
    // turn where many are written, so that they share the waits for the
    // disk. NotReplaced: the file keeps its own name (for the caller to
    // remove) and the target is untouched; Unsynced: a file took the
    // target's name, but it was not the tool's (someone swapped the
    // temporary file). Either with the reason.
    // Starts writing the complete file's data to the disk without waiting
    // for it, where the system takes such a hint (a later SyncData then
    // finds less to do); nothing else.
    void StartSync();
    // Syncs the file's data to the disk. It touches nothing but the file's
    // own handle, so files may be synced on other threads at once. False
    // with the system's reason.
    bool SyncData(std::string &reason);
    // After SyncData: renames the file over the found file, leaving the
    // folder unsynced, and lets the file go.
    Replaced Rename(std::string &reason);
    // After Rename: syncs the folder, so that the new name survives a
    // power cut (on Windows the file is flushed again after its rename,
    // which writes its new name with it). False
    // with the reason, the new file in place.
    bool SyncFolder(std::string &reason);
    // Whether the found file's folder is `other`'s, so that one SyncFolder
    // serves both.
    bool SameFolder(const PartFile &other) const;
    // The driver's code (negative) for the last failure of Find, Create or
    // OpenInPlace.
    int FailureCode() const { return failureCode_; }
    // Whether a file is held: made or opened, and neither renamed nor closed.
    bool Held() const { return held_ != -1; }
    // Removes the new file, if its name still names it, and lets it go.
    void Remove();
    // Lets the file go, leaving it where it is.
    void Close();

private:
    // What the found file was.
    struct Found {
        bool exists = false;
        uint64_t device = 0, inode = 0, links = 0;
        uint32_t mode = 0, owner = 0, group = 0;
    };

    // Find from the folder `start` (-1: the current one).
    bool FindFrom(intptr_t start, const std::filesystem::path &path, OutputKind &kind, std::string &reason);

    std::filesystem::path target_;  // the found file (or the new name), links resolved
    std::filesystem::path path_;    // the new file
    std::string name_;
    std::string note_;
    Found found_;
    int failureCode_ = 0;
    intptr_t folder_ = -1;  // the descriptor (a handle on Windows) of the found file's folder
    intptr_t special_ = -1; // POSIX: a device or pipe reached through the process's own descriptor link
    intptr_t held_ = -1;    // the descriptor of the create (a handle on Windows)
    intptr_t writer_ = -1;  // Windows: a handle that writes, opened from the held one
    bool inPlace_ = false;
};

// What a temporary file's name adds to its base: ".", 16 hex digits, ".part".
constexpr size_t PartSuffixSize = 1 + 16 + 5;

// The size a unit of a name takes against the longest name: a byte one;
// a UTF-16 unit its bytes in UTF-8 (2 for each half of a pair), as a
// Windows name may be kept in UTF-8 where the limit is 255 bytes (wine's
// files on Linux), and a name within that is within 255 UTF-16 units too.
template <class Char>
size_t NameUnitSize(Char c) {
    const auto unit = static_cast<uint32_t>(static_cast<typename std::make_unsigned<Char>::type>(c));
    if (sizeof(Char) == 1) return 1;
    return unit < 0x80 ? 1 : unit < 0x800 || (unit & 0xF800) == 0xD800 ? 2 : 3;
}

// The base of the temporary files of `base` where a name holds at most
// `maxName` (NameUnitSize): `base` itself when its temporary name fits,
// else its start (cut between characters) followed by "~" and 8 hex digits
// of a hash of the whole of `base`, so that a long name's temporary files
// are still its own alone.
template <class Char>
std::basic_string<Char> PartBase(const std::basic_string<Char> &base, size_t maxName) {
    constexpr size_t Mark = 1 + 8;
    size_t size = 0;
    for (Char c : base) size += NameUnitSize(c);
    if (size + PartSuffixSize <= maxName || maxName < PartSuffixSize + Mark + 1) return base;
    uint32_t hash = 2166136261u;  // FNV-1a over the units
    for (Char c : base) {
        hash ^= static_cast<uint32_t>(static_cast<typename std::make_unsigned<Char>::type>(c));
        hash *= 16777619u;
    }
    // No cut inside a UTF-8 sequence or a UTF-16 surrogate pair.
    const auto inside = [&](size_t at) {
        const auto unit = static_cast<uint32_t>(static_cast<typename std::make_unsigned<Char>::type>(base[at]));
        return sizeof(Char) == 1 ? (unit & 0xC0) == 0x80 : (unit & 0xFC00) == 0xDC00;
    };
    const size_t room = maxName - PartSuffixSize - Mark;
    size_t keep = 0;
    for (size_t used = 0; keep < base.size() && used + NameUnitSize(base[keep]) <= room; ++keep) {
        used += NameUnitSize(base[keep]);
    }
    while (keep > 0 && keep < base.size() && inside(keep)) --keep;
    std::basic_string<Char> shortened = base.substr(0, keep);
    shortened += Char('~');
    const char *digits = "0123456789abcdef";
    for (int shift = 28; shift >= 0; shift -= 4) shortened += Char(digits[(hash >> shift) & 15]);
    return shortened;
}

// Whether `name` is `base` followed by ".", 16 lowercase hex digits and
// ".part": the name of a temporary file of `base` (give it the PartBase).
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

// The temporary files that killed runs left in the folders a run writes in,
// each folder listed once per run, when its first file is made: a folder
// of many other files (export all into one of 20,000) is not read again
// for every page. A leftover appears only when a run is killed, and those
// before this run are what the sweep is for; a run killed while this one
// goes on leaves its files for the next. `Key` names a folder (its file
// identity); the names kept are those that look like any file's temporary
// files, few however large the folder.
template <class Char, class Key>
class PartListings {
public:
    using Name = std::basic_string<Char>;
    // The leftovers in folder `key` that are temporary files of `base` (a
    // PartBase), taken out of the listing; `list(keep)` lists the folder
    // when it was not listed yet, calling keep(name) for each name in it.
    template <class List>
    std::vector<Name> Take(const Key &key, const Name &base, List list) {
        std::lock_guard<std::mutex> hold(lock_);
        auto folder = folders_.begin();
        while (folder != folders_.end() && !(folder->first == key)) ++folder;
        if (folder == folders_.end()) {
            folders_.emplace_back(key, std::vector<Name>());
            folder = folders_.end() - 1;
            std::vector<Name> &names = folder->second;
            list([&names](const Name &name) {
                constexpr size_t Tail = 1 + 16 + 5;
                if (name.size() > Tail && IsPartName(name, name.substr(0, name.size() - Tail))) names.push_back(name);
            });
        }
        std::vector<Name> taken;
        std::vector<Name> &names = folder->second;
        for (size_t k = 0; k < names.size();) {
            if (IsPartName(names[k], base)) {
                taken.push_back(std::move(names[k]));
                names[k] = std::move(names.back());
                names.pop_back();
            } else {
                ++k;
            }
        }
        return taken;
    }

private:
    std::mutex lock_;
    std::vector<std::pair<Key, std::vector<Name>>> folders_;
};
