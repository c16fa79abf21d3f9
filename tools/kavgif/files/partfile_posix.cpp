// The temporary file of a replace on POSIX systems: one descriptor from the
// exclusive create to the rename, locked with flock, which a cleaner also
// takes before it removes a file, so that a file being written is never
// taken for a leftover. Every step works on the held folder's descriptor
// and the file's own, so that no one who can write the folder can redirect
// a step by swapping a name for a link between two of them.
#include "files/partfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include "abi/errors.h"
#include "files/hostfiles.h"
#include "platform/platform.h"
#include "os/showntext.h"

namespace fs = std::filesystem;

namespace {

std::string SystemReason() { return std::strerror(errno); }

// The folder that holds the file, as a name to open.
fs::path FolderOf(const fs::path &path) {
    const fs::path parent = path.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// The driver's code for a failed create of the file, as the driver gives
// it for the same system error.
int DriverCode(int error) {
    switch (error) {
        case ENOENT: case ENOTDIR: return KavErrNotFound;
        case EACCES: case EPERM: case EISDIR: return KavErrAccessDenied;
        case EMFILE: case ENFILE: case ENOMEM: case ENAMETOOLONG: return KavErrNoResources;
        default: return KavErrCreate;
    }
}

// errno as the platform layer's last system error (a Windows number), for
// the few failures of a handle's duplicate.
void SetPlatformError(int error) {
    switch (error) {
        case EMFILE: case ENFILE: platform::SetLastSystemError(4); break;  // ERROR_TOO_MANY_OPEN_FILES
        case ENOMEM: platform::SetLastSystemError(8); break;               // ERROR_NOT_ENOUGH_MEMORY
        case EBADF: platform::SetLastSystemError(6); break;                // ERROR_INVALID_HANDLE
        case ENOSPC: platform::SetLastSystemError(platform::ErrorDiskFull); break;
        default: platform::SetLastSystemError(31); break;                  // ERROR_GEN_FAILURE
    }
}

bool SameFile(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Why an existing file may not be written, in the user's terms, the
// system's words after them.
std::string WriteDenied(int error, uint32_t mode, uint32_t owner) {
    if (error == EROFS) return std::string("the file system is read-only: ") + std::strerror(error);
    if (error != EACCES && error != EPERM) return std::strerror(error);
    const bool own = owner == ::geteuid();
    return std::string(own && (mode & S_IWUSR) == 0 ? "the file is read-only"
                                                     : own ? "the file may not be written"
                                                           : "the file belongs to another user, who does not let "
                                                             "this one write it") +
           ": " + std::strerror(error);
}

// Why no new file can be made in the folder.
std::string FolderDenied(int error, const fs::path &folder) {
    const std::string where = "the folder " + ShownName(folder.string());
    if (error == EROFS) return where + " is on a read-only file system: " + std::strerror(error);
    if (error == EACCES || error == EPERM) return where + " may not be written by this user: " + std::strerror(error);
    return std::strerror(error);
}

void CloseDescriptor(int fd) {
    if (fd >= 0) ::close(fd);
}

// Whether `name` in the folder is still the file `st` describes.
bool StillNames(int folder, const char *name, const struct stat &st) {
    struct stat now{};
    return ::fstatat(folder, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(now, st);
}

// Whether `name` in the folder is the file the descriptor holds.
bool NamesHeld(int folder, const char *name, int fd) {
    struct stat held{};
    return ::fstat(fd, &held) == 0 && StillNames(folder, name, held);
}

// Where an open file is: the path the system keeps for it, which the
// caller checks against the file itself. Empty when it cannot tell (no
// /proc).
fs::path PlaceOf(int probe) {
    const std::string link = "/proc/self/fd/" + std::to_string(probe);
    std::string target(4096, '\0');
    const ssize_t n = ::readlink(link.c_str(), &target[0], target.size());
    if (n <= 0 || static_cast<size_t>(n) >= target.size() || target[0] != '/') return {};
    target.resize(static_cast<size_t>(n));
    return fs::path(target);
}

// The current umask, which the system reads only by setting it.
mode_t CurrentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Removes the candidate if it is a regular file of this user that no one
// holds locked. It is looked at without following a link, opened without
// following one (and without waiting, were it a pipe), and removed only
// while locked and while its name still names the file that was opened.
void RemoveIfStale(int folder, const char *name) {
    struct stat seen{};
    if (::fstatat(folder, name, &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode) ||
        seen.st_uid != ::geteuid()) {
        return;
    }
    const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat opened{};
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid() &&
        opened.st_dev == seen.st_dev && opened.st_ino == seen.st_ino && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        StillNames(folder, name, opened)) {
        ::unlinkat(folder, name, 0);
    }
    ::close(fd);
}


// A descriptor that closes itself.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { CloseDescriptor(fd_); }
    Fd(Fd &&other) noexcept : fd_(other.Release()) {}
    Fd &operator=(Fd &&other) noexcept {
        if (this != &other) {
            CloseDescriptor(fd_);
            fd_ = other.Release();
        }
        return *this;
    }
    int Get() const { return fd_; }
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_;
};

bool followOthers = false;

// As many links as the system follows in one name.
constexpr int MaxLinks = 40;
constexpr long ProcFileSystem = 0x9fa0;  // PROC_SUPER_MAGIC

// The user of a uid as a name, the uid beside it; the uid alone where it
// has no name.
std::string UserOf(uid_t uid) {
    std::vector<char> buffer(16384);
    struct passwd entry{};
    struct passwd *found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name) {
        return std::string(found->pw_name) + " (uid " + std::to_string(uid) + ")";
    }
    return "uid " + std::to_string(uid) + ", which names no user";
}

// A name's walk, one component after the other, each looked at without
// following it from the descriptor of the folder before it, so that what
// is checked is what is used: a link is opened itself, its owner taken
// from that descriptor and its text read through it. Only the links of
// /proc, which name what a process holds and have no text to walk, are
// left to the system to follow.
struct Reached {
    Fd folder;         // the folder the walk ended in (its O_PATH descriptor)
    Fd leaf;           // the last component, not a link; none when missing
    fs::path shown;    // where the walk ended, as a name for messages
    bool throughLink = false;  // the last component came from a link
    bool own = false;          // a descriptor the process holds, through /proc
};

std::string LoopText() {
    return std::string("a loop of links, or more links in a row than the system follows (") + std::strerror(ELOOP) +
           ")";
}

std::string DanglingText() { return "a link to nothing (a dangling link): nothing is written through it"; }

// The text of the link the descriptor holds; empty with errno set.
std::string LinkText(int link) {
    std::string text(256, '\0');
    for (;;) {
        const ssize_t n = ::readlinkat(link, "", &text[0], text.size());
        if (n < 0) return {};
        if (static_cast<size_t>(n) < text.size()) {
            text.resize(static_cast<size_t>(n));
            if (text.empty()) errno = ENOENT;
            return text;
        }
        text.resize(text.size() * 2);
    }
}

// Walks `path` from the folder `start` (shown as `shown`): to a file's
// folder and the file in it (which may be missing), or, with
// `folderWanted`, to a folder, each missing folder made with `make`. 0, or
// the error with `why` (empty: the system's words will do).
int Walk(int start, fs::path shown, const std::string &path, bool folderWanted, bool make, Reached &reached,
         std::string &why) {
    if (path.empty()) return ENOENT;
    // The components still to walk, the next at the back; true beside the
    // last of a link's text.
    std::vector<std::pair<std::string, bool>> pending;
    const auto push = [&](const std::string &text) {
        std::vector<std::string> parts;
        size_t at = 0;
        while (at <= text.size()) {
            const size_t slash = std::min(text.find('/', at), text.size());
            if (slash > at) parts.push_back(text.substr(at, slash - at));
            at = slash + 1;
        }
        for (size_t k = parts.size(); k-- > 0;) pending.emplace_back(parts[k], false);
    };
    Fd folder(::fcntl(start, F_DUPFD_CLOEXEC, 0));
    if (!folder) return errno;
    const auto toRoot = [&] {
        folder = Fd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        shown = "/";
        return static_cast<bool>(folder);
    };
    if (path[0] == '/' && !toRoot()) return errno;
    const bool folderAtEnd = folderWanted || path.back() == '/';
    push(path);
    int links = 0;
    bool throughLink = false;
    struct stat expected{};
    bool expect = false;  // a file reached through /proc, found again by the path the system gives
    while (!pending.empty()) {
        const std::string name = pending.back().first;
        const bool endsLink = pending.back().second;
        pending.pop_back();
        const bool last = pending.empty();
        const bool leafWanted = last && !folderAtEnd;
        if (name == "." || name == "..") {
            if (name == "..") {
                Fd up(::openat(folder.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (!up) return errno;
                folder = std::move(up);
                shown /= name;
            }
            if (leafWanted) return EISDIR;
            continue;
        }
        Fd fd(::openat(folder.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!fd) {
            const int error = errno;
            if (error != ENOENT) return error;
            if (endsLink) {
                why = DanglingText();
                return ENOENT;
            }
            if (make && !leafWanted) {
                if (::mkdirat(folder.Get(), name.c_str(), 0777) != 0 && errno != EEXIST) {
                    const int made = errno;
                    why = "cannot make " + ShownName((shown / name).string()) + ": " + std::strerror(made);
                    return made;
                }
                pending.emplace_back(name, false);  // looked at again as it now is
                continue;
            }
            if (!leafWanted) return ENOENT;
            reached.folder = std::move(folder);
            reached.shown = shown / name;
            reached.throughLink = throughLink;
            return 0;
        }
        struct stat st{};
        if (::fstat(fd.Get(), &st) != 0) return errno;
        if (S_ISLNK(st.st_mode)) {
            if (++links > MaxLinks) {
                why = LoopText();
                return ELOOP;
            }
            if (st.st_uid != ::geteuid() && st.st_uid != 0 && !followOthers) {
                why = ShownName((shown / name).string()) + " is a link of another user, " + UserOf(st.st_uid) +
                      ": a link of a user other than this one and root is not followed (--follow-links "
                      "follows it)";
                return EACCES;
            }
            if (last) throughLink = true;
            struct statfs where{};
            if (::fstatfs(folder.Get(), &where) == 0 && static_cast<long>(where.f_type) == ProcFileSystem) {
                Fd object(::openat(folder.Get(), name.c_str(), O_PATH | O_CLOEXEC));
                if (!object) {
                    const int error = errno;
                    if (error == ENOENT) why = DanglingText();
                    return error;
                }
                struct stat os{};
                if (::fstat(object.Get(), &os) != 0) return errno;
                if (S_ISDIR(os.st_mode)) {
                    if (leafWanted) return EISDIR;
                    folder = std::move(object);
                    shown /= name;
                    continue;
                }
                if (!leafWanted) return ENOTDIR;
                if (!S_ISREG(os.st_mode)) {
                    reached.folder = std::move(folder);
                    reached.leaf = std::move(object);
                    reached.shown = shown / name;
                    reached.throughLink = reached.own = true;
                    return 0;
                }
                // A file: replaced where it is, found again by its path.
                const fs::path place = PlaceOf(object.Get());
                if (place.empty()) {
                    why = "the system does not tell where the link leads (no /proc)";
                    return ENOENT;
                }
                expected = os;
                expect = true;
                if (!toRoot()) return errno;
                push(place.native());
                continue;
            }
            const std::string text = LinkText(fd.Get());
            if (text.empty()) return errno;
            if (text[0] == '/' && !toRoot()) return errno;
            const size_t before = pending.size();
            push(text);
            if (pending.size() > before) pending[before].second = true;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            if (leafWanted) return EISDIR;
            folder = std::move(fd);
            shown /= name;
            continue;
        }
        if (!last) return ENOTDIR;
        if (folderAtEnd) return ENOTDIR;
        if (expect && !SameFile(st, expected)) {
            why = "the file changed while it was looked at";
            return EAGAIN;
        }
        reached.folder = std::move(folder);
        reached.leaf = std::move(fd);
        reached.shown = shown / name;
        reached.throughLink = throughLink;
        return 0;
    }
    if (!folderWanted) return EISDIR;
    reached.folder = std::move(folder);
    reached.shown = shown;
    return 0;
}

// The largest name the folder takes.
size_t NameMax(int folder) {
    const long max = ::fpathconf(folder, _PC_NAME_MAX);
    return max > 0 ? static_cast<size_t>(max) : 255;
}

// What is said of a walk's failure.
std::string WalkReason(int error, const std::string &why) {
    if (!why.empty()) return why;
    if (error == EISDIR) return std::string("a directory, not a file: ") + std::strerror(EISDIR);
    if (error == ELOOP) return LoopText();
    return std::strerror(error);
}
}  // namespace

void FollowOthersLinks(bool follow) { followOthers = follow; }

HeldFolder::~HeldFolder() { CloseDescriptor(static_cast<int>(handle_)); }

bool HeldFolder::Open(const fs::path &path, std::string &reason) {
    CloseDescriptor(static_cast<int>(handle_));
    handle_ = -1;
    path_ = path;
    Fd here(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    Reached reached;
    std::string why;
    int error = here ? Walk(here.Get(), fs::path(), path.native(), true, true, reached, why) : errno;
    if (error == 0) {
        handle_ = ::openat(reached.folder.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (handle_ >= 0) return true;
        error = errno;
    }
    reason = error == ENOTDIR && why.empty() ? std::string("a file of that name is in the way (") +
                                                   std::strerror(ENOTDIR) + ")"
                                             : WalkReason(error, why);
    return false;
}

bool HeldFolder::StillNamed() const {
    struct stat held{};
    struct stat named{};
    return ::fstat(static_cast<int>(handle_), &held) == 0 && ::stat(path_.c_str(), &named) == 0 &&
           SameFile(held, named);
}

fs::path PathOfName(const std::string &name) { return fs::path(name); }

std::string NarrowPathName(const fs::path &path) { return path.native(); }

bool ReachesStandardOutput(const std::string &name) {
    struct stat out{};
    struct stat named{};
    return ::fstat(STDOUT_FILENO, &out) == 0 && ::stat(PathOfName(name).c_str(), &named) == 0 && SameFile(out, named);
}



PartFile::~PartFile() {
    Close();
    CloseDescriptor(static_cast<int>(folder_));
    CloseDescriptor(static_cast<int>(special_));
}

void PartFile::Close() {
    CloseDescriptor(static_cast<int>(held_));
    held_ = -1;
}

bool PartFile::Find(const fs::path &path, OutputKind &kind, std::string &reason) {
    return FindFrom(-1, path, kind, reason);
}

bool PartFile::FindIn(const HeldFolder &folder, const fs::path &leaf, OutputKind &kind, std::string &reason) {
    const intptr_t start = folder.Handle();
    if (start < 0) {
        failureCode_ = KavErrCreate;
        reason = "no folder is held";
        return false;
    }
    target_ = folder.Path();  // the start of the names shown
    return FindFrom(start, leaf, kind, reason);
}

bool PartFile::FindFrom(intptr_t start, const fs::path &path, OutputKind &kind, std::string &reason) {
    const fs::path shownStart = start >= 0 ? target_ : fs::path();
    Close();
    CloseDescriptor(static_cast<int>(folder_));
    CloseDescriptor(static_cast<int>(special_));
    folder_ = special_ = -1;
    found_ = Found{};
    note_.clear();
    inPlace_ = false;
    const auto refuse = [&](int error, const std::string &why) {
        failureCode_ = DriverCode(error);
        reason = why.empty() ? std::strerror(error) : why;
        return false;
    };
    Fd here(start >= 0 ? ::fcntl(static_cast<int>(start), F_DUPFD_CLOEXEC, 0)
                       : ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!here) return refuse(errno, "");
    Reached reached;
    std::string why;
    const int walked = Walk(here.Get(), shownStart, path.native(), false, false, reached, why);
    if (walked != 0) return refuse(walked, WalkReason(walked, why));
    target_ = reached.shown;
    if (!reached.leaf) {
        kind = OutputKind::Missing;
    } else {
        struct stat st{};
        if (::fstat(reached.leaf.Get(), &st) != 0) return refuse(errno, "");
        found_.exists = true;
        found_.device = st.st_dev;
        found_.inode = st.st_ino;
        found_.links = st.st_nlink;
        found_.mode = st.st_mode & 07777;
        found_.owner = st.st_uid;
        found_.group = st.st_gid;
        if (!S_ISREG(st.st_mode)) {
            // A device is written only where it was named as itself, or
            // is a descriptor the process was given (/dev/stdout).
            if (reached.throughLink && !reached.own) {
                const char *what = S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                                   : S_ISFIFO(st.st_mode)                     ? "a pipe"
                                                                              : "a socket";
                return refuse(EACCES, "a link to " + ShownName(target_.string()) + ", " + what +
                                          ", not a file: nothing is written through a link to a device, a pipe or "
                                          "a socket (name it as itself to write it)");
            }
            kind = OutputKind::Special;
            folder_ = reached.folder.Release();
            if (reached.own) special_ = reached.leaf.Release();
            return true;
        }
        kind = OutputKind::Regular;
    }
    const int folder = ::openat(reached.folder.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        const int error = errno;
        return refuse(error, error == EACCES ? "the folder " + ShownName(FolderOf(target_).string()) +
                                                   " may not be opened by this user: " + std::strerror(error)
                                             : "");
    }
    folder_ = folder;
    const std::string base = target_.filename().native();
    if (kind == OutputKind::Regular) {
        struct stat now{};
        if (::fstatat(folder, base.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
            now.st_dev != found_.device || now.st_ino != found_.inode) {
            return refuse(EAGAIN, "the file changed while it was looked at");
        }
        // A file the user may not write is not replaced either.
        if (::faccessat(folder, base.c_str(), W_OK, AT_EACCESS) != 0) {
            const int error = errno;
            return refuse(error, WriteDenied(error, found_.mode, found_.owner));
        }
        if (found_.links > 1) {
            note_ = "the file had " + std::to_string(found_.links) +
                    " names: this one now names the new file, the others keep the old one";
        }
    }
    return true;
}

void PartFile::RemoveStale() {
    const int folder = static_cast<int>(folder_);
    if (folder < 0) return;
    struct stat st{};
    if (::fstat(folder, &st) != 0) return;
    static PartListings<char, std::pair<dev_t, ino_t>> listings;
    const std::string part = PartBase(target_.filename().native(), NameMax(folder));
    const auto list = [folder](const auto &keep) {
        // The listing reads its own descriptor, which closedir closes.
        const int listed = ::dup(folder);
        DIR *dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
        if (!dir) {
            CloseDescriptor(listed);
            return;
        }
        ::rewinddir(dir);
        while (const dirent *entry = ::readdir(dir)) keep(std::string(entry->d_name));
        ::closedir(dir);
    };
    for (const std::string &name : listings.Take(std::make_pair(st.st_dev, st.st_ino), part, list)) {
        RemoveIfStale(folder, name.c_str());
    }
}

PartFile::Made PartFile::Create(const std::string &suffix, std::string &reason) {
    Close();
    const int folder = static_cast<int>(folder_);
    const std::string name = PartBase(target_.filename().native(), NameMax(folder)) + suffix;
    const auto failed = [&](int error, int fd) {
        reason = fd < 0 ? FolderDenied(error, FolderOf(target_)) : std::strerror(error);
        failureCode_ = DriverCode(error);
        if (fd >= 0) {
            if (NamesHeld(folder, name.c_str(), fd)) ::unlinkat(folder, name.c_str(), 0);
            ::close(fd);
        }
        return Made::Failed;
    };
    // 0600 from its birth: no other user can open it before its mode is set.
    const int fd = ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        if (error == EEXIST) {
            reason = std::strerror(error);
            return Made::Taken;
        }
        return failed(error, -1);
    }
    // A cleaner that found the new file before the lock was taken holds the
    // lock, or has removed the file: either way the name is given up. Where
    // the file system has no locks, no cleaner can take one either, and the
    // file is written unlocked.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        if (NamesHeld(folder, name.c_str(), fd)) ::unlinkat(folder, name.c_str(), 0);
        ::close(fd);
        reason = std::strerror(EEXIST);
        return Made::Taken;
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0) return failed(errno, fd);
    if (st.st_nlink == 0) {
        ::close(fd);
        reason = std::strerror(EEXIST);
        return Made::Taken;
    }
    // The owner first: a change of owner clears the set-id bits that the
    // mode then gives back. The user may give a file only to a group of
    // their own, and to no other owner; what cannot be kept is said.
    mode_t mode = static_cast<mode_t>(0666 & ~CurrentUmask());
    if (found_.exists) {
        mode = static_cast<mode_t>(found_.mode);
        if ((found_.owner != st.st_uid || found_.group != st.st_gid) &&
            ::fchown(fd, static_cast<uid_t>(found_.owner), static_cast<gid_t>(found_.group)) != 0) {
            if (errno != EPERM) return failed(errno, fd);
            const bool group = ::fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(found_.group)) == 0;
            if (!group && errno != EPERM) return failed(errno, fd);
            note_ += std::string(note_.empty() ? "" : "; ") + "the new file belongs to this user" +
                     (group ? "" : " and their group") + ": the old file's owner" + (group ? "" : " and group") +
                     " could not be kept";
        }
    }
    if (::fchmod(fd, mode) != 0) return failed(errno, fd);
    path_ = target_.parent_path() / name;
    name_ = NarrowPathName(path_);
    held_ = fd;
    return Made::Made;
}

bool PartFile::OpenInPlace(std::string &reason) {
    Close();
    // No create, no truncation: what is opened is checked to be the device
    // or pipe that was found before anything is written to it.
    int fd = -1;
    // A descriptor link of /proc is opened again through the object it
    // led to; any other device or pipe by its name, as no link.
    const std::string own = "/proc/self/fd/" + std::to_string(special_);
    do fd = special_ >= 0 ? ::open(own.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC)
                          : ::openat(static_cast<int>(folder_), target_.filename().c_str(),
                                     O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        failureCode_ = DriverCode(error);
        reason = error == ENXIO ? "a socket or a device that cannot be opened for writing (" +
                                      std::string(std::strerror(error)) + ")"
                                : WriteDenied(error, found_.mode, found_.owner);
        return false;
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode) || st.st_dev != found_.device ||
        st.st_ino != found_.inode) {
        ::close(fd);
        failureCode_ = KavErrCreate;
        reason = "the file changed while it was looked at";
        return false;
    }
    held_ = fd;
    inPlace_ = true;
    name_ = NarrowPathName(target_);
    return true;
}

intptr_t PartFile::Handle(bool create) {
    const int fd = static_cast<int>(held_);
    if (fd < 0) {
        SetPlatformError(EBADF);
        return platform::NoFile;
    }
    if (create && !inPlace_ && ::ftruncate(fd, 0) != 0) {
        SetPlatformError(errno);
        return platform::NoFile;
    }
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        SetPlatformError(errno);
        return platform::NoFile;
    }
    return copy;
}

bool PartFile::OpenStandardOutput(std::string &reason) {
    Close();
    const int fd = std::fflush(stdout) == 0 ? ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0) : -1;
    if (fd < 0) {
        failureCode_ = KavErrCreate;
        reason = SystemReason();
        return false;
    }
    held_ = fd;
    inPlace_ = true;
    name_ = "-";
    return true;
}

bool PartFile::CloseInPlace(std::string &reason) {
    const int fd = static_cast<int>(held_);
    held_ = -1;
    if (fd < 0 || ::close(fd) == 0 || errno == EINTR) return true;
    reason = SystemReason();
    return false;
}

bool PartFile::Write(const uint8_t *data, size_t size, std::string &reason) {
    const int fd = static_cast<int>(held_);
    // The end, wherever a handle of the table left the shared position.
    if (!inPlace_ && ::lseek(fd, 0, SEEK_END) < 0) {
        reason = SystemReason();
        return false;
    }
    // A pipe whose reader went away fails the write with EPIPE, which is
    // reported, instead of ending the process with SIGPIPE.
    struct sigaction ignore{}, before{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    const bool ignored = inPlace_ && ::sigaction(SIGPIPE, &ignore, &before) == 0;
    bool ok = true;
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            reason = error == EPIPE ? std::string("the reader of the pipe went away before it had every byte (") +
                                          std::strerror(error) + ")"
                                    : std::strerror(error);
            ok = false;
            break;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    if (ignored) ::sigaction(SIGPIPE, &before, nullptr);
    return ok;
}

void PartFile::StartSync() {
#if defined(SYNC_FILE_RANGE_WRITE)
    // The writeback starts now, while other files are still written; a
    // failure here is left to the sync that follows to report.
    if (held_ != -1 && !inPlace_) ::sync_file_range(static_cast<int>(held_), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

bool PartFile::SyncData(std::string &reason) {
    // The data first, so that the name never reaches a file whose bytes a
    // power cut could still take; the folder after the rename, so that the
    // new name itself survives one.
    if (::fsync(static_cast<int>(held_)) != 0) {
        reason = SystemReason();
        return false;
    }
    return true;
}

PartFile::Replaced PartFile::Rename(std::string &reason) {
    const int fd = static_cast<int>(held_);
    const int folder = static_cast<int>(folder_);
    const std::string name = path_.filename().native();
    const std::string base = target_.filename().native();
    // Whoever can write the folder can put another file under the new
    // file's name: that one is not put in place, and said if it was.
    if (!NamesHeld(folder, name.c_str(), fd)) {
        reason = "another file took the temporary file's name";
        return Replaced::NotReplaced;
    }
    if (::renameat(folder, name.c_str(), folder, base.c_str()) != 0) {
        reason = SystemReason();
        return Replaced::NotReplaced;
    }
    const bool ours = NamesHeld(folder, base.c_str(), fd);
    Close();
    if (!ours) {
        reason = "another file took the temporary file's name just before the rename: the file now in place is "
                 "not the new one";
        return Replaced::Unsynced;
    }
    return Replaced::Replaced;
}

bool PartFile::SyncFolder(std::string &reason) {
    // A folder of a file system that cannot sync one says EINVAL: nothing
    // more can be done there.
    if (::fsync(static_cast<int>(folder_)) != 0 && errno != EINVAL) {
        reason = "the new file took its place, but the folder could not be synced (a power cut may bring back "
                 "the old file): " +
                 SystemReason();
        return false;
    }
    return true;
}

bool PartFile::SameFolder(const PartFile &other) const {
    struct stat mine{};
    struct stat theirs{};
    return ::fstat(static_cast<int>(folder_), &mine) == 0 && ::fstat(static_cast<int>(other.folder_), &theirs) == 0 &&
           SameFile(mine, theirs);
}

void PartFile::Remove() {
    const int fd = static_cast<int>(held_);
    if (fd >= 0 && !inPlace_) {
        const std::string name = path_.filename().native();
        if (NamesHeld(static_cast<int>(folder_), name.c_str(), fd)) ::unlinkat(static_cast<int>(folder_), name.c_str(), 0);
    }
    Close();
}
