// The temporary file of a replace on POSIX systems: one descriptor from the
// exclusive create to the rename, locked with flock, which a cleaner also
// takes before it removes a file, so that a file being written is never
// taken for a leftover.
#include "partfile.h"

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "hostfiles.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {

std::string SystemReason() { return std::strerror(errno); }

// The folder that holds the file, as a name to open.
fs::path FolderOf(const fs::path &path) {
    const fs::path parent = path.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

void CloseDescriptor(int fd) {
    if (fd >= 0) ::close(fd);
}

// Whether `name` in the folder is still the file `st` describes.
bool StillNames(int folder, const char *name, const struct stat &st) {
    struct stat now{};
    return ::fstatat(folder, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev &&
           now.st_ino == st.st_ino;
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

}  // namespace

fs::path PathOfName(const std::string &name) {
    const std::u16string wide = WideName(name);
    std::string narrow(platform::WideToNarrow(wide.data(), wide.size(), nullptr, 0), '\0');
    if (!narrow.empty()) platform::WideToNarrow(wide.data(), wide.size(), &narrow[0], narrow.size());
    return fs::path(narrow);
}

std::string NarrowPathName(const fs::path &path) { return path.native(); }

bool MayWriteFile(const fs::path &path, std::string &reason) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        reason = SystemReason();
        return false;
    }
    ::close(fd);
    return true;
}

PartFile::~PartFile() { Close(); }

void PartFile::Close() {
    CloseDescriptor(static_cast<int>(held_));
    held_ = -1;
}

PartFile::Made PartFile::Create(const fs::path &path, std::string &reason) {
    Close();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        reason = std::strerror(error);
        return error == EEXIST ? Made::Taken : Made::Failed;
    }
    // A cleaner that found the new file before the lock was taken holds the
    // lock, or has removed the file: either way the name is given up. Where
    // the file system has no locks, no cleaner can take one either, and the
    // file is written unlocked.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            struct stat st{};
            if (::fstat(fd, &st) == 0 && StillNames(AT_FDCWD, path.c_str(), st)) ::unlink(path.c_str());
            ::close(fd);
            reason = std::strerror(EEXIST);
            return Made::Taken;
        }
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        reason = SystemReason();
        ::close(fd);
        ::unlink(path.c_str());
        return Made::Failed;
    }
    if (st.st_nlink == 0) {
        ::close(fd);
        reason = std::strerror(EEXIST);
        return Made::Taken;
    }
    path_ = path;
    held_ = fd;
    return Made::Made;
}

void PartFile::CopyMode(fs::perms perms) {
    if (held_ >= 0) ::fchmod(static_cast<int>(held_), static_cast<mode_t>(perms & fs::perms::mask));
}

bool PartFile::Write(const uint8_t *data, size_t size, std::string &reason) {
    const int fd = static_cast<int>(held_);
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            reason = n < 0 ? SystemReason() : std::strerror(ENOSPC);
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

PartFile::Replaced PartFile::Replace(const fs::path &target, std::string &reason) {
    // The data first, so that the name never reaches a file whose bytes a
    // power cut could still take; the folder after, so that the new name
    // itself survives one.
    if (::fsync(static_cast<int>(held_)) != 0 || ::rename(path_.c_str(), target.c_str()) != 0) {
        reason = SystemReason();
        return Replaced::NotReplaced;
    }
    Close();
    const int folder = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder of a file system that cannot sync one says EINVAL: nothing
    // more can be done there.
    if (folder < 0 || (::fsync(folder) != 0 && errno != EINVAL)) {
        reason = "the new file took its place, but the folder could not be synced (a power cut may bring back "
                 "the old file): " +
                 SystemReason();
        CloseDescriptor(folder);
        return Replaced::Unsynced;
    }
    ::close(folder);
    return Replaced::Replaced;
}

void RemoveStaleParts(const fs::path &target) {
    const std::string base = target.filename().native();
    const int folder = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return;
    // The listing reads its own descriptor, which closedir closes.
    const int listed = ::dup(folder);
    DIR *dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!dir) {
        CloseDescriptor(listed);
        ::close(folder);
        return;
    }
    while (const dirent *entry = ::readdir(dir)) {
        if (IsPartName(std::string(entry->d_name), base)) RemoveIfStale(folder, entry->d_name);
    }
    ::closedir(dir);
    ::close(folder);
}
