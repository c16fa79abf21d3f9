// The private directories of the POSIX internet service's downloads.
//
// Each process makes its own and holds an exclusive lock on it (flock, which
// the system drops when the process ends, however it ends). The copies in it
// are unlinked as soon as they are made, so a process killed during a
// download leaves at most an empty directory, or one holding a copy it had
// no time to unlink. The next process to make a directory removes every such
// leftover that it owns and can lock: a directory still locked belongs to a
// live process, whatever its process id means in this process's namespace.
#if !defined(_WIN32)

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/internet_posix.h"

namespace platform::detail {
namespace {

constexpr char DirectoryPrefix[] = "kavgif-net-";
constexpr char CopyPrefix[] = "copy-";
// mkdtemp's six letters and digits.
constexpr size_t UniqueLength = 6;
// A directory made and then taken by another process's clean-up before we
// could lock it is made anew, a few times at most.
constexpr int MakeAttempts = 4;
constexpr int DirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::string BaseDirectory() {
    const char *base = std::getenv("TMPDIR");
    return base && *base ? base : "/tmp";
}

bool IsCopyDirectoryName(const char *name) {
    const size_t prefix = sizeof DirectoryPrefix - 1;
    if (std::strncmp(name, DirectoryPrefix, prefix) != 0 || std::strlen(name) != prefix + UniqueLength) return false;
    for (size_t i = prefix; i < prefix + UniqueLength; ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    }
    return true;
}

// Unlinks the copies left in a directory; anything else stays, and then so
// does the directory.
void RemoveLeftCopies(int directory) {
    const int listing = dup(directory);
    if (listing < 0) return;
    DIR *dir = fdopendir(listing);
    if (!dir) {
        close(listing);
        return;
    }
    while (const dirent *entry = readdir(dir)) {
        if (std::strncmp(entry->d_name, CopyPrefix, sizeof CopyPrefix - 1) == 0) {
            unlinkat(directory, entry->d_name, 0);
        }
    }
    closedir(dir);
}

// Only a real directory of this user with the mode we give ours is taken
// for one of ours; a symbolic link of that name is not followed.
bool LooksOurs(int directory) {
    struct stat st;
    return fstat(directory, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 07777) == 0700;
}

void RemoveStaleCopyDirectories(const std::string &base) {
    DIR *dir = opendir(base.c_str());
    if (!dir) return;
    const int baseFd = dirfd(dir);
    while (const dirent *entry = readdir(dir)) {
        if (!IsCopyDirectoryName(entry->d_name)) continue;
        const int fd = openat(baseFd, entry->d_name, DirectoryFlags);
        if (fd < 0) continue;
        if (LooksOurs(fd) && flock(fd, LOCK_EX | LOCK_NB) == 0) {
            RemoveLeftCopies(fd);
            unlinkat(baseFd, entry->d_name, AT_REMOVEDIR);
        }
        close(fd);
    }
    closedir(dir);
}

// True when path still names the directory open at fd.
bool StillNamed(int fd, const std::string &path) {
    struct stat held, named;
    return fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

}  // namespace

int MakeCopyDirectory(std::string &path) {
    const std::string base = BaseDirectory();
    RemoveStaleCopyDirectories(base);
    for (int attempt = 0; attempt < MakeAttempts; ++attempt) {
        std::string made = base + "/" + DirectoryPrefix + std::string(UniqueLength, 'X');
        if (!mkdtemp(&made[0])) return -1;  // mkdtemp makes it 0700
        const int fd = open(made.c_str(), DirectoryFlags);
        if (fd < 0) {
            rmdir(made.c_str());
            return -1;
        }
        // Where the file system has no locks nobody can lock, so nobody
        // removes anything either: the directory serves unlocked.
        const bool locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
        if ((locked || errno != EWOULDBLOCK) && StillNamed(fd, made)) {
            path = made;
            return fd;
        }
        // Another process's clean-up took it for a leftover.
        close(fd);
        rmdir(made.c_str());
    }
    return -1;
}

bool NewCopyName(std::string &name) {
    constexpr char Letters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    unsigned char bytes[12];
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return false;
    try {
        name = CopyPrefix;
        for (const unsigned char b : bytes) name += Letters[b % (sizeof Letters - 1)];
    } catch (...) {
        return false;
    }
    return true;
}

void RemoveCopyDirectory(const std::string &path, int descriptor) {
    if (descriptor < 0) return;
    RemoveLeftCopies(descriptor);
    rmdir(path.c_str());
    close(descriptor);
}

}  // namespace platform::detail

#endif
