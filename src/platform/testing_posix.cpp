// Scratch directories and unprivileged runs for tests on POSIX.
#if !defined(_WIN32)

#include <dirent.h>
#include <errno.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posixdetail.h"
#include "platform/testing.h"

namespace platform {

namespace {

// A name's bytes as the local files take them, those that are no UTF-8 too.
std::u16string WideOf(const std::string &text) {
    // Sized in two passes: with a null destination the converter only counts units, and the second
    // call fills a string of exactly that length.
    std::u16string wide(NameBytesToWide(text.data(), text.size(), nullptr, 0), u'\0');
    NameBytesToWide(text.data(), text.size(), &wide[0], wide.size());
    return wide;
}

// Works depth first, since rmdir takes only an empty directory. A path that opendir refuses is
// tried as a plain file. One failed removal does not stop the others; it only makes the result
// false.
bool RemoveTree(const std::string &path) {
    DIR *dir = opendir(path.c_str());
    if (!dir) return unlink(path.c_str()) == 0;
    bool ok = true;
    while (const dirent *entry = readdir(dir)) {
        const std::string leaf = entry->d_name;
        if (leaf == "." || leaf == "..") continue;
        const std::string child = path + "/" + leaf;
        struct stat st;
        // lstat does not follow links, so a symbolic link to a directory is unlinked itself and
        // the tree it points to stays untouched.
        if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            // The removal stands left of `&& ok`: the other way round, one earlier failure would
            // short-circuit every later removal.
            ok = RemoveTree(child) && ok;
        } else {
            ok = unlink(child.c_str()) == 0 && ok;
        }
    }
    closedir(dir);
    return rmdir(path.c_str()) == 0 && ok;
}

}  // namespace

std::u16string MakeTempDirectory() {
    const char *base = std::getenv("TMPDIR");
    // mkdtemp replaces the six X in place, so afterwards the pattern holds the name of the
    // directory it created.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kavgif-XXXXXX";
    if (!mkdtemp(&pattern[0])) {
        detail::FailErrno();
        return {};
    }
    return WideOf(pattern);
}

bool RemoveDirectoryTree(const char16_t *path) {
    std::string local;
    return detail::LocalPath(path, local) && RemoveTree(local);
}

// Names come in readdir's order, unsorted. An empty result can mean an empty directory or one that
// could not be opened.
std::vector<std::u16string> ListDirectory(const char16_t *path) {
    std::vector<std::u16string> names;
    std::string local;
    if (!detail::LocalPath(path, local)) return names;
    DIR *dir = opendir(local.c_str());
    if (!dir) return names;
    while (const dirent *entry = readdir(dir)) {
        const std::string leaf = entry->d_name;
        if (leaf != "." && leaf != "..") names.push_back(WideOf(leaf));
    }
    closedir(dir);
    return names;
}

bool MakeDirectory(const char16_t *path) {
    std::string local;
    if (!detail::LocalPath(path, local)) return false;
    return mkdir(local.c_str(), 0700) == 0 || detail::FailErrno();
}

std::u16string WorkingDirectory() {
    std::string path(256, '\0');
    while (!getcwd(&path[0], path.size())) {
        // Only a buffer that is too short is worth another try. Sizes double from 256 bytes, and
        // the last one tried is 2 MiB.
        if (errno != ERANGE || path.size() > (1u << 20)) {
            detail::FailErrno();
            return {};
        }
        path.resize(path.size() * 2);
    }
    // Cuts the string at getcwd's NUL; the rest of the buffer would otherwise count as part of the
    // name.
    path.resize(std::strlen(path.c_str()));
    return WideOf(path);
}

bool ChangeWorkingDirectory(const char16_t *path) {
    std::string local;
    if (!detail::LocalPath(path, local)) return false;
    return chdir(local.c_str()) == 0 || detail::FailErrno();
}

namespace {

// body in a forked child, as the unprivileged user when `dropRights`: its
// result (0 to 254), or -1 when there was no child or it ended otherwise.
int RunInChild(int (*body)(void *context), void *context, bool dropRights) {
    // Output still buffered at the fork would exist in both processes and be written twice.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) return -1;
    // The child leaves only through _exit, so it never returns into the caller's test. Groups and
    // group id are given up before the user id, because without root's rights they could no longer
    // be changed.
    if (child == 0) {
        // 65534 is the customary unprivileged "nobody".
        if (dropRights && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(255);
        const int result = body(context);
        std::fflush(nullptr);
        // 255 is reserved for rights that could not be dropped, so a result of 255, 300 or -1 is
        // reported as 254.
        _exit(result >= 0 && result < 255 ? result : 254);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    // A child ended by a signal has no exit status and gives -1 as well.
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 255) return -1;
    return WEXITSTATUS(status);
}

}  // namespace

// Without root the body runs in this process, and its result comes back unclipped. As root it runs
// in a child, so what it changes in memory is lost to the caller.
int RunWithoutRootRights(int (*body)(void *context), void *context) {
    if (geteuid() != 0) return body(context);
    return RunInChild(body, context, true);
}

int RunInChildProcess(int (*body)(void *context), void *context) { return RunInChild(body, context, false); }

void EndProcessNow(int code) { _exit(code); }

}  // namespace platform

#endif
