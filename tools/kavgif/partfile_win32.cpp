// The temporary file of a replace on Windows: a handle from the exclusive
// create to the rename that reads but shares no deletion, so that no other
// process can remove the file while it is written (a cleaner's attempt
// fails by itself), and yet the driver can write it and read it back by
// name. The writes and the flush go through a second handle opened from
// that one, never from the name.
#include "partfile.h"

#include <aclapi.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "hostfiles.h"
#include "platform/platform.h"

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

}  // namespace

fs::path PathOfName(const std::string &name) {
    const std::u16string wide = WideName(name);
    return fs::path(std::wstring(wide.begin(), wide.end()));
}

std::string NarrowPathName(const fs::path &path) {
    const std::wstring &native = path.native();
    const std::u16string wide(native.begin(), native.end());
    std::string narrow(platform::WideToNarrow(wide.data(), wide.size(), nullptr, 0), '\0');
    if (!narrow.empty()) platform::WideToNarrow(wide.data(), wide.size(), &narrow[0], narrow.size());
    return narrow;
}

bool MayWriteFile(const fs::path &path, std::string &reason) {
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, ShareReadWrite | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        reason = SystemReason();
        return false;
    }
    CloseHandle(h);
    return true;
}

PartFile::~PartFile() { Close(); }

void PartFile::Close() {
    CloseHeld(writer_);
    CloseHeld(held_);
}

PartFile::Made PartFile::Create(const fs::path &path, std::string &reason) {
    Close();
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, ShareReadWrite, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        reason = SystemReason(error);
        return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? Made::Taken : Made::Failed;
    }
    path_ = path;
    held_ = FromHandle(h);
    return Made::Made;
}

void PartFile::CopyMode(fs::perms perms) {
    std::error_code error;
    fs::permissions(path_, perms, error);
}

bool PartFile::Write(const uint8_t *data, size_t size, std::string &reason) {
    if (writer_ == -1) writer_ = FromHandle(ReOpenFile(AsHandle(held_), GENERIC_WRITE, ShareReadWrite, 0));
    if (writer_ == -1) {
        reason = SystemReason();
        return false;
    }
    SetFilePointer(AsHandle(writer_), 0, nullptr, FILE_END);
    while (size > 0) {
        const DWORD count = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD done = 0;
        if (!WriteFile(AsHandle(writer_), data, count, &done, nullptr) || done == 0) {
            reason = done == 0 && GetLastError() == ERROR_SUCCESS ? std::strerror(ENOSPC) : SystemReason();
            return false;
        }
        data += done;
        size -= done;
    }
    return true;
}

PartFile::Replaced PartFile::Replace(const fs::path &target, std::string &reason) {
    // The data first, so that the name never reaches a file whose bytes a
    // power cut could still take. Windows renames a file only once every
    // handle to it shares deletion, so the handles close before the move.
    if (writer_ == -1) writer_ = FromHandle(ReOpenFile(AsHandle(held_), GENERIC_WRITE, ShareReadWrite, 0));
    if (writer_ == -1 || !FlushFileBuffers(AsHandle(writer_))) {
        reason = SystemReason();
        return Replaced::NotReplaced;
    }
    Close();
    if (!MoveFileExW(path_.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        reason = SystemReason();
        return Replaced::NotReplaced;
    }
    return Replaced::Replaced;
}

void RemoveStaleParts(const fs::path &target) {
    const std::wstring base = target.filename().native();
    const std::vector<uint8_t> user = ProcessUser();
    if (user.empty()) return;
    fs::path pattern = target;
    pattern += L".*.part";
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (IsPartName(std::wstring(found.cFileName), base)) RemoveIfStale(target.parent_path() / found.cFileName, user);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}
