// Scratch directories and unprivileged runs for tests on Windows.
#if defined(_WIN32)

#include <windows.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/testing.h"
#include "platform/win32detail.h"

namespace platform {

using detail::WideName;

namespace {

// Makes, lists and removes directories for tests and decides whether a test of file permissions
// can run here. That decision is an experiment: RunWithoutRootRights has a scratch directory made,
// tries to write to a read-only file in it and removes it again before the body starts. The body
// then runs in this process, since no child copies are made on this side. Names pass through
// WideName on their way to most of the system calls.
std::u16string Joined(const std::u16string &directory, const wchar_t *leaf) {
    return directory + PathSeparator + reinterpret_cast<const char16_t *>(leaf);
}

std::u16string Digits(unsigned long n) {
    std::u16string text;
    // The loop runs at least once, so 0 gives "0"; 407 is built from the back as "7", "07", "407".
    do {
        text.insert(text.begin(), static_cast<char16_t>(u'0' + n % 10));
        n /= 10;
    } while (n);
    return text;
}

bool IsDotName(const wchar_t *name) {
    // The checks stop at the first mismatch, so nothing past the terminator is read. ".gif" and
    // "..." are ordinary names.
    return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

}  // namespace

std::u16string MakeTempDirectory() {
    wchar_t base[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, base);
    // A value above MAX_PATH is the size the buffer would have needed, not a length that was
    // written.
    if (n == 0 || n > MAX_PATH) return {};
    std::u16string root(reinterpret_cast<const char16_t *>(base), n);
    if (!root.empty() && (root.back() == u'\\' || root.back() == u'/')) root.pop_back();
    // A fresh name: the process id and a counter, retried while taken.
    static LONG counter = 0;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // The process id separates concurrent processes and the interlocked counter separates
        // threads and calls within one. Directories left by an earlier process with the same id
        // are passed over by the retry.
        const std::u16string path = root + u"\\kavgif-" + Digits(GetCurrentProcessId()) + u"-" +
                                    Digits(static_cast<unsigned long>(InterlockedIncrement(&counter)));
        if (CreateDirectoryW(WideName(path.c_str()), nullptr)) return path;
        // Another error, such as a missing parent, would meet every further name too, so it ends
        // the search at once.
        if (GetLastError() != ERROR_ALREADY_EXISTS) return {};
    }
    return {};
}

// Clears the contents depth first, then removes the directory itself. A failure is remembered but
// does not stop the work on the remaining entries. path must not be null, as it is copied into a
// string.
bool RemoveDirectoryTree(const char16_t *path) {
    const std::u16string directory(path);
    const std::u16string pattern = directory + u"\\*";
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(WideName(pattern.c_str()), &found);
    bool ok = true;
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (IsDotName(found.cFileName)) continue;
            const std::u16string child = Joined(directory, found.cFileName);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                ok = RemoveDirectoryTree(child.c_str()) && ok;
            } else {
                // A read-only file cannot be deleted as it stands.
                SetFileAttributesW(WideName(child.c_str()), FILE_ATTRIBUTE_NORMAL);
                ok = DeleteFileW(WideName(child.c_str())) && ok;
            }
        } while (FindNextFileW(search, &found));
        // An open search holds the directory, so it is closed before RemoveDirectoryW.
        FindClose(search);
    }
    return RemoveDirectoryW(WideName(path)) && ok;
}

std::vector<std::u16string> ListDirectory(const char16_t *path) {
    std::vector<std::u16string> names;
    const std::u16string pattern = std::u16string(path) + u"\\*";
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(WideName(pattern.c_str()), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        if (!IsDotName(found.cFileName)) names.emplace_back(reinterpret_cast<const char16_t *>(found.cFileName));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

bool MakeDirectory(const char16_t *path) { return CreateDirectoryW(WideName(path), nullptr) != 0; }

std::u16string WorkingDirectory() {
    // With no buffer the call returns the size including the terminator; the second call returns
    // the length without it.
    const DWORD n = GetCurrentDirectoryW(0, nullptr);
    if (n == 0) return {};
    std::u16string path(n, u'\0');
    const DWORD got = GetCurrentDirectoryW(n, reinterpret_cast<wchar_t *>(&path[0]));
    // Another thread may change to a longer directory between the two calls; the result is then a
    // required size and the buffer is not usable.
    if (got == 0 || got >= n) return {};
    path.resize(got);
    // A drive root such as "C:\" has three characters and keeps its separator, since "C:" alone
    // means the current directory of that drive.
    if (path.size() > 3 && (path.back() == u'\\' || path.back() == u'/')) path.pop_back();
    return path;
}

bool ChangeWorkingDirectory(const char16_t *path) { return SetCurrentDirectoryW(WideName(path)) != 0; }

namespace {

// Windows refuses to open a read-only file for writing, whoever asks; an
// emulation of it running with root rights may not.
bool ReadOnlyFilesRefuseWriters() {
    const std::u16string directory = MakeTempDirectory();
    if (directory.empty()) return false;
    const std::u16string probe = directory + u"\\probe";
    // The read-only attribute takes effect for later opens, so creating the file with write access
    // still succeeds.
    const HANDLE made = CreateFileW(WideName(probe.c_str()), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_READONLY, nullptr);
    bool refused = false;
    if (made != INVALID_HANDLE_VALUE) {
        // The file was opened without sharing. Left open, it would make the second open fail for
        // that reason and look like a refusal.
        CloseHandle(made);
        const HANDLE writer =
            CreateFileW(WideName(probe.c_str()), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        refused = writer == INVALID_HANDLE_VALUE;
        if (!refused) CloseHandle(writer);
    }
    RemoveDirectoryTree(directory.c_str());
    return refused;
}

}  // namespace

int RunWithoutRootRights(int (*body)(void *context), void *context) {
    // A probe that could not be set up counts as no refusal, so the body is not run and the result
    // is -1.
    return ReadOnlyFilesRefuseWriters() ? body(context) : -1;
}

int RunInChildProcess(int (*)(void *), void *) { return -1; }

void EndProcessNow(int code) {
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
    for (;;) {
    }  // TerminateProcess does not return for the calling process
}

}  // namespace platform

#endif
