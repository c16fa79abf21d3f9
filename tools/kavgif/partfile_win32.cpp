// The temporary file of a replace on Windows: a handle from the exclusive
// create to the rename that reads but shares no deletion, so that no other
// process can remove the file while it is written (a cleaner's attempt
// fails by itself). The writes, the flush and the driver's own handles
// (its create and its reading back) are opened from that handle, never
// from the name. A link as OUT is followed by the system: the file it
// reaches is where the system's final path of an open handle says.
// Windows has no mode to keep but the read-only attribute, and a read-only
// file is not replaced; its owner is left to the folder's inheritance.
#include "partfile.h"

#include <aclapi.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <memory>
#include <vector>

#include "abi/errors.h"
#include "hostfiles.h"
#include "platform/platform.h"
#include "showntext.h"

namespace fs = std::filesystem;

namespace {

constexpr DWORD ShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;

HANDLE AsHandle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }
intptr_t FromHandle(HANDLE h) { return h == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<intptr_t>(h); }

void CloseHeld(intptr_t &h) {
    if (h != -1) CloseHandle(AsHandle(h));
    h = -1;
}

// The system's text for the error, without its closing full stop.
std::string SystemReason(DWORD error = GetLastError()) {
    char *text = nullptr;
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, error, 0, reinterpret_cast<char *>(&text), 0, nullptr);
    std::string reason = n > 0 && text ? std::string(text, n) : "system error " + std::to_string(error);
    if (text) LocalFree(text);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.' ||
                               reason.back() == ' ')) {
        reason.pop_back();
    }
    return reason;
}

// The driver's code for a failed create of the file, as the driver gives
// it for the same system error.
int DriverCode(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND: case ERROR_PATH_NOT_FOUND: return KavErrNotFound;
        case ERROR_ACCESS_DENIED: return KavErrAccessDenied;
        case ERROR_TOO_MANY_OPEN_FILES: case ERROR_NOT_ENOUGH_MEMORY: case ERROR_FILENAME_EXCED_RANGE:
            return KavErrNoResources;
        default: return KavErrCreate;
    }
}

// The file a link (a reparse point) reaches, as the system's final path of
// a handle opened through it; empty with the error set when it cannot be
// opened or told.
fs::path FinalPath(const fs::path &path) {
    const HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    std::wstring text(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, &text[0], static_cast<DWORD>(text.size()), FILE_NAME_NORMALIZED);
    if (n >= text.size()) {
        text.assign(n + 1, L'\0');
        n = GetFinalPathNameByHandleW(h, &text[0], static_cast<DWORD>(text.size()), FILE_NAME_NORMALIZED);
    }
    const DWORD error = GetLastError();
    CloseHandle(h);
    if (n == 0 || n >= text.size()) {
        SetLastError(n == 0 ? error : ERROR_FILENAME_EXCED_RANGE);
        return {};
    }
    text.resize(n);
    return fs::path(text);
}

// The user this process runs as, as a SID; empty when it cannot be read.
std::vector<uint8_t> ProcessUser() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<uint8_t> info(size);
    std::vector<uint8_t> sid;
    if (size > 0 && GetTokenInformation(token, TokenUser, info.data(), size, &size)) {
        const PSID user = reinterpret_cast<TOKEN_USER *>(info.data())->User.Sid;
        const auto *bytes = static_cast<const uint8_t *>(user);
        sid.assign(bytes, bytes + GetLengthSid(user));
    }
    CloseHandle(token);
    return sid;
}

// Removes the candidate if it is a regular file of this user that no live
// process holds. It is opened for deletion without following a link; a
// writer's handle, which shares no deletion, refuses that open. The file is
// then examined and deleted through the same handle, never by name again.
void RemoveIfStale(const fs::path &path, const std::vector<uint8_t> &user) {
    const HANDLE h = CreateFileW(path.c_str(), DELETE | READ_CONTROL | FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    BY_HANDLE_FILE_INFORMATION info{};
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const bool regular =
        GetFileInformationByHandle(h, &info) &&
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0 &&
        GetFileType(h) == FILE_TYPE_DISK;
    if (regular && GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                                   &descriptor) == ERROR_SUCCESS &&
        owner && EqualSid(owner, const_cast<uint8_t *>(user.data()))) {
        FILE_DISPOSITION_INFO dispose{};
        dispose.DeleteFile = TRUE;
        SetFileInformationByHandle(h, FileDispositionInfo, &dispose, sizeof dispose);
    }
    if (descriptor) LocalFree(descriptor);
    CloseHandle(h);
}

// The longest name of a file in a folder (NameUnitSize).
constexpr size_t NameMax = 255;

// Whether two handles hold the same file.
bool SameFileHeld(HANDLE a, HANDLE b) {
    BY_HANDLE_FILE_INFORMATION x{}, y{};
    return GetFileInformationByHandle(a, &x) && GetFileInformationByHandle(b, &y) &&
           x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
           x.nFileIndexLow == y.nFileIndexLow;
}

}  // namespace

// Every link is followed as the system follows it: the owners of reparse
// points are not looked at here.
void FollowOthersLinks(bool) {}

HeldFolder::~HeldFolder() { CloseHeld(handle_); }

bool HeldFolder::Open(const fs::path &path, std::string &reason) {
    CloseHeld(handle_);
    path_ = path;
    std::error_code error;
    fs::create_directories(path, error);
    // Held without sharing deletion: while the command runs no one can
    // move the folder or remove it, so that its path keeps reaching it.
    const HANDLE h = CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                 ShareReadWrite, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        reason = error ? error.message() : SystemReason();
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        CloseHandle(h);
        reason = "a file of that name is in the way";
        return false;
    }
    handle_ = FromHandle(h);
    return true;
}

bool HeldFolder::StillNamed() const {
    const HANDLE h = CreateFileW(path_.c_str(), FILE_READ_ATTRIBUTES, ShareReadWrite | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool same = SameFileHeld(h, AsHandle(handle_));
    CloseHandle(h);
    return same;
}

fs::path PathOfName(const std::string &name) {
    const std::u16string wide = WideName(name);
    return fs::path(std::wstring(wide.begin(), wide.end()));
}

std::string NarrowPathName(const fs::path &path) {
    const std::wstring &native = path.native();
    return NarrowName(std::u16string(native.begin(), native.end()));
}

bool ReachesStandardOutput(const std::string &name) {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) return false;
    const fs::path path = PathOfName(name);
    // A console is named, whatever the folder or extension, CON or CONOUT$.
    std::wstring stem = path.stem().native();
    for (wchar_t &c : stem) c = static_cast<wchar_t>(towupper(c));
    if (GetFileType(out) == FILE_TYPE_CHAR) return stem == L"CON" || stem == L"CONOUT$";
    const HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool same = SameFileHeld(h, out);
    CloseHandle(h);
    return same;
}


PartFile::~PartFile() { Close(); }

void PartFile::Close() {
    CloseHeld(writer_);
    CloseHeld(held_);
}

bool PartFile::Find(const fs::path &path, OutputKind &kind, std::string &reason) {
    return FindFrom(-1, path, kind, reason);
}

bool PartFile::FindIn(const HeldFolder &folder, const fs::path &leaf, OutputKind &kind, std::string &reason) {
    // The folder is held where it is (see HeldFolder::Open): its path
    // reaches it for as long as the command runs.
    return FindFrom(folder.Handle(), folder.Path() / leaf, kind, reason);
}

bool PartFile::FindFrom(intptr_t, const fs::path &path, OutputKind &kind, std::string &reason) {
    Close();
    found_ = Found{};
    note_.clear();
    inPlace_ = false;
    const auto refuse = [&](DWORD error, const std::string &why) {
        failureCode_ = DriverCode(error);
        reason = why.empty() ? SystemReason(error) : why;
        return false;
    };
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND) return refuse(error, "");
        target_ = path;
        kind = OutputKind::Missing;
        return true;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return refuse(ERROR_ACCESS_DENIED, "a directory, not a file: " + SystemReason(ERROR_ACCESS_DENIED));
    target_ = path;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        target_ = FinalPath(path);
        if (target_.empty()) {
            const DWORD error = GetLastError();
            return refuse(error, error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                                     ? "a link to nothing (a dangling link): nothing is written through it"
                                     : "");
        }
    }
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        return refuse(ERROR_ACCESS_DENIED, "the file is read-only: " + SystemReason(ERROR_ACCESS_DENIED));
    }
    // A file the user may not write is not replaced either; the handle
    // tells too whether it is a file on a disk at all.
    const HANDLE h = CreateFileW(target_.c_str(), GENERIC_WRITE, ShareReadWrite | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
        return refuse(error, error == ERROR_ACCESS_DENIED
                                 ? std::string(readOnly ? "the file is read-only: " : "the file may not be written: ") +
                                       SystemReason(error)
                                 : "");
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool disk = GetFileType(h) == FILE_TYPE_DISK;
    if (disk && GetFileInformationByHandle(h, &info)) found_.links = info.nNumberOfLinks;
    CloseHandle(h);
    found_.exists = true;
    kind = disk ? OutputKind::Regular : OutputKind::Special;
    if (found_.links > 1) {
        note_ = "the file had " + std::to_string(found_.links) +
                " names: this one now names the new file, the others keep the old one";
    }
    return true;
}

PartFile::Made PartFile::Create(const std::string &suffix, std::string &reason) {
    Close();
    // ASCII: a dot, hex digits, ".part"
    fs::path path = target_;
    path.replace_filename(PartBase(target_.filename().native(), NameMax) + std::wstring(suffix.begin(), suffix.end()));
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, ShareReadWrite, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        reason = SystemReason(error);
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return Made::Taken;
        if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT) {
            reason = "the folder " + ShownName(NarrowPathName(target_.parent_path())) +
                     " may not be written: " + reason;
        }
        failureCode_ = DriverCode(error);
        return Made::Failed;
    }
    path_ = path;
    name_ = NarrowPathName(path_);
    held_ = FromHandle(h);
    return Made::Made;
}

bool PartFile::OpenInPlace(std::string &reason) {
    Close();
    const HANDLE h = CreateFileW(target_.c_str(), GENERIC_WRITE, ShareReadWrite, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        failureCode_ = DriverCode(error);
        reason = SystemReason(error);
        return false;
    }
    if (GetFileType(h) == FILE_TYPE_DISK) {
        CloseHandle(h);
        failureCode_ = KavErrCreate;
        reason = "the file changed while it was looked at";
        return false;
    }
    held_ = FromHandle(h);
    inPlace_ = true;
    name_ = NarrowPathName(target_);
    return true;
}

intptr_t PartFile::Handle(bool create) {
    if (held_ == -1) {
        platform::SetLastSystemError(ERROR_INVALID_HANDLE);
        return platform::NoFile;
    }
    HANDLE h = INVALID_HANDLE_VALUE;
    if (inPlace_) {
        // A device or pipe: the same handle, duplicated, as it has no position.
        if (!DuplicateHandle(GetCurrentProcess(), AsHandle(held_), GetCurrentProcess(), &h, 0, FALSE,
                             DUPLICATE_SAME_ACCESS)) {
            h = INVALID_HANDLE_VALUE;
        }
    } else {
        h = ReOpenFile(AsHandle(held_), GENERIC_READ | GENERIC_WRITE, ShareReadWrite, 0);
    }
    if (h == INVALID_HANDLE_VALUE) {
        platform::SetLastSystemError(GetLastError());
        return platform::NoFile;
    }
    if (create && !inPlace_ && (SetFilePointer(h, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER || !SetEndOfFile(h))) {
        const DWORD error = GetLastError();
        CloseHandle(h);
        platform::SetLastSystemError(error);
        return platform::NoFile;
    }
    return reinterpret_cast<intptr_t>(h);
}

bool PartFile::Write(const uint8_t *data, size_t size, std::string &reason) {
    if (writer_ == -1) {
        writer_ = inPlace_ ? Handle(false) : FromHandle(ReOpenFile(AsHandle(held_), GENERIC_WRITE, ShareReadWrite, 0));
    }
    if (writer_ == -1) {
        reason = SystemReason();
        return false;
    }
    if (!inPlace_) SetFilePointer(AsHandle(writer_), 0, nullptr, FILE_END);
    while (size > 0) {
        const DWORD count = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD done = 0;
        if (!WriteFile(AsHandle(writer_), data, count, &done, nullptr) || done == 0) {
            const DWORD error = GetLastError();
            reason = done == 0 && error == ERROR_SUCCESS ? std::strerror(ENOSPC) : SystemReason(error);
            if (error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE) {
                reason = "the reader of the pipe went away before it had every byte (" + reason + ")";
            }
            return false;
        }
        data += done;
        size -= done;
    }
    return true;
}

bool PartFile::OpenStandardOutput(std::string &reason) {
    Close();
    HANDLE h = INVALID_HANDLE_VALUE;
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (std::fflush(stdout) != 0 || out == nullptr || out == INVALID_HANDLE_VALUE ||
        !DuplicateHandle(GetCurrentProcess(), out, GetCurrentProcess(), &h, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        failureCode_ = KavErrCreate;
        reason = out == nullptr ? "the process has no standard output" : SystemReason();
        return false;
    }
    held_ = FromHandle(h);
    inPlace_ = true;
    name_ = "-";
    return true;
}

bool PartFile::CloseInPlace(std::string &reason) {
    // A pipe's writer waits for nothing at its close: what it wrote was taken.
    CloseHeld(writer_);
    const HANDLE h = AsHandle(held_);
    held_ = -1;
    if (h == AsHandle(-1) || CloseHandle(h)) return true;
    reason = SystemReason();
    return false;
}

void PartFile::StartSync() {}  // Windows takes no hint to start a flush

bool PartFile::SyncData(std::string &reason) {
    // The data first, so that the name never reaches a file whose bytes a
    // power cut could still take.
    if (writer_ == -1) writer_ = FromHandle(ReOpenFile(AsHandle(held_), GENERIC_WRITE, ShareReadWrite, 0));
    if (writer_ == -1 || !FlushFileBuffers(AsHandle(writer_))) {
        reason = SystemReason();
        return false;
    }
    return true;
}

PartFile::Replaced PartFile::Rename(std::string &reason) {
    // Windows renames a file only once every handle to it shares deletion,
    // so the handles close before the move; the move is written through,
    // which stands for the folder's sync.
    Close();
    if (!MoveFileExW(path_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        reason = SystemReason();
        // No handle holds the file any more, so Remove cannot take it: it
        // goes by its name here.
        DeleteFileW(path_.c_str());
        return Replaced::NotReplaced;
    }
    return Replaced::Replaced;
}

bool PartFile::SyncFolder(std::string &) { return true; }

bool PartFile::SameFolder(const PartFile &) const { return true; }  // no folder is synced on its own

void PartFile::Remove() {
    // Closed first: Windows removes no file that a handle of its own holds.
    const bool made = held_ != -1 && !inPlace_;
    Close();
    if (made) DeleteFileW(path_.c_str());
}

void PartFile::RemoveStale() {
    const std::wstring base = PartBase(target_.filename().native(), NameMax);
    const std::vector<uint8_t> user = ProcessUser();
    if (user.empty()) return;
    fs::path pattern = target_;
    pattern.replace_filename(base + L".*.part");
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (IsPartName(std::wstring(found.cFileName), base)) RemoveIfStale(target_.parent_path() / found.cFileName, user);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}
