// The temporary file of a replace on Windows: a handle from the exclusive
// create to the rename that reads and may delete but shares no deletion,
// so that no other process can remove or move the file while it is
// written (a cleaner's attempt fails by itself). It is made, renamed and
// removed relative to a handle of its folder (ntdll's NtCreateFile and
// NtSetInformationFile with a root directory), and the writes, the flush
// and the driver's own handles (its create and its reading back) are
// opened from that handle, never from the name. OUT is found one name
// after the other, each opened as itself: a symbolic link or a junction is
// followed only where this user or the system owns it (linkrules.h), and
// only to a file or a folder unless OUT names a device itself. Windows has
// no mode to keep but the read-only attribute, and a read-only file is not
// replaced; its owner is left to the folder's inheritance.
#include "files/partfile.h"

#include <windows.h>
#include <aclapi.h>
#include <winioctl.h>
#include <winternl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <memory>
#include <vector>

#include "abi/errors.h"
#include "files/hostfiles.h"
#include "files/linkrules.h"
#include "os/nametext.h"
#include "platform/platform.h"
#include "os/showntext.h"

namespace fs = std::filesystem;

namespace {

constexpr DWORD ShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;
// The handles opened from the held file's: it may delete, so each of them
// must let it; its own sharing still lets no one else.
constexpr DWORD ShareAll = ShareReadWrite | FILE_SHARE_DELETE;
// ERROR_DIRECTORY_NOT_SUPPORTED: a folder where a file is wanted.
constexpr DWORD ErrorIsFolder = 336;

constexpr ULONG NtFileCreate = 2, NtFileOpen = 1;                  // FILE_CREATE, FILE_OPEN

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
        case ERROR_FILE_NOT_FOUND: case ERROR_PATH_NOT_FOUND: case ERROR_DIRECTORY: return KavErrNotFound;
        case ERROR_ACCESS_DENIED: case ErrorIsFolder: return KavErrAccessDenied;
        case ERROR_TOO_MANY_OPEN_FILES: case ERROR_NOT_ENOUGH_MEMORY: case ERROR_FILENAME_EXCED_RANGE:
            return KavErrNoResources;
        default: return KavErrCreate;
    }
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

HANDLE OpenIn(HANDLE folder, const std::wstring &name, ACCESS_MASK access, ULONG share, ULONG disposition);

// Removes the candidate if it is a regular file of this user that no live
// process holds. It is opened for deletion without following a link; a
// writer's handle, which shares no deletion, refuses that open. The file is
// then examined and deleted through the same handle, never by name again.
void RemoveIfStale(HANDLE folder, const std::wstring &name, const std::vector<uint8_t> &user) {
    const HANDLE h = OpenIn(folder, name, DELETE | READ_CONTROL | FILE_READ_ATTRIBUTES, ShareAll, NtFileOpen);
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

// FILE_RENAME_INFORMATION, which names the new name from a folder's handle.
struct FileRenameBuffer {
    BOOLEAN replaceIfExists;
    HANDLE root;
    ULONG nameLength;
    WCHAR name[1];
};

// The longest name of a file in a folder (NameUnitSize).
constexpr size_t NameMax = 255;

// Whether two handles hold the same file.
bool SameFileHeld(HANDLE a, HANDLE b) {
    BY_HANDLE_FILE_INFORMATION x{}, y{};
    return GetFileInformationByHandle(a, &x) && GetFileInformationByHandle(b, &y) &&
           x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
           x.nFileIndexLow == y.nFileIndexLow;
}


// ntdll's calls that take a folder's handle as the root of a name, looked
// for in the system's own copy alone.
struct NtCalls {
    using CreateFn = LONG(NTAPI *)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER, ULONG,
                                   ULONG, ULONG, ULONG, PVOID, ULONG);
    using SetInformationFn = LONG(NTAPI *)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, int);
    using ErrorFn = ULONG(NTAPI *)(LONG);
    CreateFn create = nullptr;
    SetInformationFn setInformation = nullptr;
    ErrorFn dosError = nullptr;
};

const NtCalls &Nt() {
    static const NtCalls calls = [] {
        NtCalls c;
        const HMODULE nt = LoadLibraryExW(L"ntdll.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (nt) {
            c.create = reinterpret_cast<NtCalls::CreateFn>(reinterpret_cast<void *>(GetProcAddress(nt, "NtCreateFile")));
            c.setInformation = reinterpret_cast<NtCalls::SetInformationFn>(
                reinterpret_cast<void *>(GetProcAddress(nt, "NtSetInformationFile")));
            c.dosError = reinterpret_cast<NtCalls::ErrorFn>(
                reinterpret_cast<void *>(GetProcAddress(nt, "RtlNtStatusToDosError")));
        }
        return c;
    }();
    return calls;
}

constexpr ULONG NtNonDirectory = 0x40, NtSynchronous = 0x20;       // FILE_NON_DIRECTORY_FILE, FILE_SYNCHRONOUS_IO_NONALERT
constexpr ULONG NtOpenReparsePoint = 0x00200000;                   // FILE_OPEN_REPARSE_POINT
constexpr int NtRenameInformation = 10;                            // FileRenameInformation

// Opens (or makes) `name` in the folder `folder`, the name never followed
// if it is a link. The handle, or INVALID_HANDLE_VALUE with the error set.
HANDLE OpenIn(HANDLE folder, const std::wstring &name, ACCESS_MASK access, ULONG share, ULONG disposition) {
    const NtCalls &nt = Nt();
    if (!nt.create || !nt.dosError || name.size() > 32767) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::wstring text = name;
    UNICODE_STRING unicode{};
    unicode.Buffer = &text[0];
    unicode.Length = static_cast<USHORT>(text.size() * sizeof(wchar_t));
    unicode.MaximumLength = unicode.Length;
    OBJECT_ATTRIBUTES attributes{};
    InitializeObjectAttributes(&attributes, &unicode, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE h = nullptr;
    const LONG status = nt.create(&h, access | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL, share,
                                  disposition, NtNonDirectory | NtSynchronous | NtOpenReparsePoint, nullptr, 0);
    if (status < 0) {
        SetLastError(nt.dosError(status));
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

bool followOthers = false;

// As many reparse points as the system follows in one name.
constexpr int MaxLinks = 63;

// The owner of what a handle holds; empty where it cannot be read.
SidBytes OwnerOf(HANDLE h) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    SidBytes sid;
    if (GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) == ERROR_SUCCESS &&
        owner && IsValidSid(owner)) {
        const auto *bytes = static_cast<const uint8_t *>(owner);
        sid.assign(bytes, bytes + GetLengthSid(owner));
    }
    if (descriptor) LocalFree(descriptor);
    return sid;
}

// An owner as a name, its SID beside it; the SID alone where it names no
// account.
std::string OwnerName(SidBytes sid) {
    if (!WellFormedSid(sid)) return "whose owner cannot be read";
    wchar_t name[256], domain[256];
    DWORD nameSize = 256, domainSize = 256;
    SID_NAME_USE use{};
    if (LookupAccountSidW(nullptr, sid.data(), name, &nameSize, domain, &domainSize, &use)) {
        std::wstring account = domainSize > 0 ? std::wstring(domain) + L"\\" + name : std::wstring(name);
        return NarrowName(std::u16string(account.begin(), account.end())) + " (" + SidText(sid) + ")";
    }
    return SidText(sid) + ", which names no account";
}

const SidBytes &ThisUser();

std::string LoopText() {
    return "a loop of links, or more links in a row than the system follows (" +
           SystemReason(ERROR_CANT_RESOLVE_FILENAME) + ")";
}

std::string DanglingText() { return "a link to nothing (a dangling link): nothing is written through it"; }

std::string Shown(const std::wstring &path) { return ShownName(NarrowPathName(fs::path(path))); }

// Whether the name is one of a device as itself: "\\.\" and the device,
// or a name the system keeps for one in every folder (NUL, CON, COM1...).
bool NamesDevice(const std::wstring &path) {
    if (path.compare(0, 4, L"\\\\.\\") == 0) return true;
    size_t start = path.find_last_of(L"\\/:");
    start = start == std::wstring::npos ? 0 : start + 1;
    std::wstring stem = path.substr(start, path.find(L'.', start) - start);
    while (!stem.empty() && stem.back() == L' ') stem.pop_back();
    for (wchar_t &c : stem) c = static_cast<wchar_t>(towupper(c));
    if (stem == L"CON" || stem == L"PRN" || stem == L"AUX" || stem == L"NUL" || stem == L"CONIN$" ||
        stem == L"CONOUT$") {
        return true;
    }
    return stem.size() == 4 && (stem.compare(0, 3, L"COM") == 0 || stem.compare(0, 3, L"LPT") == 0) &&
           stem[3] >= L'1' && stem[3] <= L'9';
}

// A name's root ("C:\", "\\server\share\", "\\?\C:\", "\", or none for a
// name from the current folder) and the components after it; false for a
// name of the system's device space, which is not walked.
bool SplitName(const std::wstring &path, std::wstring &root, std::vector<std::wstring> &parts) {
    const auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    const auto drive = [](const std::wstring &p, size_t at) {
        return p.size() >= at + 2 && iswalpha(p[at]) && p[at + 1] == L':';
    };
    // The end of "server\share\" (or of "Volume{...}\") from `at`.
    const auto pastShare = [&](size_t at, int names) {
        size_t k = at;
        for (int n = 0; n < names && k <= path.size(); ++n) {
            while (k < path.size() && !separator(path[k])) ++k;
            if (k < path.size()) ++k;
        }
        return k;
    };
    size_t at = 0;
    if (path.size() >= 4 && separator(path[0]) && separator(path[1]) && (path[2] == L'?' || path[2] == L'.') &&
        separator(path[3])) {
        if (drive(path, 4)) {
            at = path.size() > 6 && separator(path[6]) ? 7 : 6;
        } else if (path.compare(4, 4, L"UNC\\") == 0) {
            at = pastShare(8, 2);
        } else if (path.compare(4, 7, L"Volume{") == 0) {
            at = pastShare(4, 1);
        } else {
            return false;
        }
    } else if (path.size() >= 2 && separator(path[0]) && separator(path[1])) {
        at = pastShare(2, 2);
    } else if (drive(path, 0)) {
        at = path.size() > 2 && separator(path[2]) ? 3 : 2;
    } else if (!path.empty() && separator(path[0])) {
        at = 1;
    }
    root = path.substr(0, at);
    parts.clear();
    while (at < path.size()) {
        size_t end = at;
        while (end < path.size() && !separator(path[end])) ++end;
        if (end > at) parts.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    return true;
}

// Where a walk is: a root and the folders after it, joined by the
// separator the name was given with (so that names are shown as written).
struct Place {
    std::wstring root;
    std::vector<std::wstring> parts;
    wchar_t separator = L'\\';
    std::wstring Text() const {
        std::wstring text = root;
        for (const std::wstring &part : parts) {
            if (!text.empty() && text.back() != L'\\' && text.back() != L'/' && text.back() != L':') text += separator;
            text += part;
        }
        return text;
    }
    std::wstring With(const std::wstring &name) const {
        Place next = *this;
        next.parts.push_back(name);
        return next.Text();
    }
    // ".." as the system takes it: from the text, before any link is
    // looked at; a root has no folder above it.
    void Up() {
        if (!parts.empty() && parts.back() != L"..") {
            parts.pop_back();
        } else if (root.empty()) {
            parts.push_back(L"..");
        }
    }
};

// Where a walk ended.
struct Reached {
    std::wstring path;         // the file, or the folder where a folder was wanted
    std::wstring folder;       // the folder the file is in
    bool exists = false;
    bool disk = true;          // a file of a disk, not a device or a pipe
    bool throughLink = false;  // the last component came from a link
    DWORD attributes = 0;
};

// The reparse data of the link a handle holds, read as a link's target.
bool TargetOf(HANDLE h, LinkTarget &target) {
    std::vector<uint8_t> data(16 * 1024);
    DWORD got = 0;
    if (!DeviceIoControl(h, FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(), static_cast<DWORD>(data.size()), &got,
                         nullptr)) {
        return false;
    }
    if (!ReadLinkTarget(data.data(), got, target)) {
        SetLastError(ERROR_INVALID_REPARSE_DATA);
        return false;
    }
    return true;
}

// Walks `path` one component after the other, each opened as itself, to a
// file and its folder (the file may be missing) or, with `folderWanted`,
// to a folder, each missing folder made with `make`. ERROR_SUCCESS, or
// the error with `why` (empty: the system's words will do).
DWORD Walk(const std::wstring &path, bool folderWanted, bool make, Reached &reached, std::string &why) {
    Place here;
    std::vector<std::wstring> parts;
    if (path.empty()) return ERROR_PATH_NOT_FOUND;
    if (!SplitName(path, here.root, parts)) return ERROR_INVALID_NAME;
    const size_t separator = path.find_first_of(L"\\/");
    if (separator != std::wstring::npos) here.separator = path[separator];
    const bool folderAtEnd = folderWanted || path.back() == L'\\' || path.back() == L'/';
    // The components still to walk, the next at the back; true beside the
    // last of a link's text.
    std::vector<std::pair<std::wstring, bool>> pending;
    const auto push = [&](const std::vector<std::wstring> &names) {
        for (size_t k = names.size(); k-- > 0;) pending.emplace_back(names[k], false);
    };
    push(parts);
    int links = 0;
    bool throughLink = false;
    while (!pending.empty()) {
        const std::wstring name = pending.back().first;
        const bool endsLink = pending.back().second;
        pending.pop_back();
        const bool last = pending.empty();
        const bool leafWanted = last && !folderAtEnd;
        if (name == L"." || name == L"..") {
            if (name == L"..") here.Up();
            if (leafWanted) return ErrorIsFolder;
            continue;
        }
        const std::wstring candidate = here.With(name);
        const DWORD flags = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;
        HANDLE h = CreateFileW(candidate.c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL, ShareAll, nullptr,
                               OPEN_EXISTING, flags, nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
            // Its owner then cannot be read: a link so is nobody's.
            h = CreateFileW(candidate.c_str(), FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
        }
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return error;
            if (endsLink) {
                why = DanglingText();
                return ERROR_FILE_NOT_FOUND;
            }
            if (make && !leafWanted) {
                if (!CreateDirectoryW(candidate.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
                    const DWORD made = GetLastError();
                    why = "cannot make " + Shown(candidate) + ": " + SystemReason(made);
                    return made;
                }
                pending.emplace_back(name, false);  // looked at again as it now is
                continue;
            }
            if (!leafWanted) return ERROR_PATH_NOT_FOUND;
            reached.path = candidate;
            reached.folder = here.Text();
            reached.throughLink = throughLink;
            return ERROR_SUCCESS;
        }
        FILE_ATTRIBUTE_TAG_INFO tag{};
        if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) {
            const DWORD error = GetLastError();
            CloseHandle(h);
            return error;
        }
        if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsReparseTagNameSurrogate(tag.ReparseTag)) {
            const SidBytes owner = OwnerOf(h);
            LinkTarget target;
            const bool read = TargetOf(h, target);
            const DWORD error = GetLastError();
            CloseHandle(h);
            if (++links > MaxLinks) {
                why = LoopText();
                return ERROR_CANT_RESOLVE_FILENAME;
            }
            if (!followOthers && !LinkOwnerAllowed(owner, ThisUser())) {
                why = Shown(candidate) + " is a link of another user, " + OwnerName(owner) +
                      ": a link of a user other than this one and root is not followed (--follow-links "
                      "follows it)";
                return ERROR_ACCESS_DENIED;
            }
            if (!read) return error;
            if (last) throughLink = true;
            const std::wstring text(target.path.begin(), target.path.end());
            if (target.form == LinkTarget::Device) {
                why = "a link to " + Shown(text) +
                      ", not a file: nothing is written through a link to a device, a pipe or a socket (name it as "
                      "itself to write it)";
                return ERROR_ACCESS_DENIED;
            }
            std::vector<std::wstring> names;
            if (target.form == LinkTarget::Absolute) {
                if (!SplitName(text, here.root, names)) return ERROR_INVALID_REPARSE_DATA;
                here.parts.clear();
                here.separator = L'\\';
            } else {
                std::wstring ignored;
                SplitName(text, ignored, names);
            }
            const size_t before = pending.size();
            push(names);
            if (pending.size() > before) pending[before].second = true;
            continue;
        }
        const bool disk = GetFileType(h) == FILE_TYPE_DISK;
        CloseHandle(h);
        if (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (leafWanted) return ErrorIsFolder;
            here.parts.push_back(name);
            continue;
        }
        if (!last || folderAtEnd) return ERROR_DIRECTORY;
        reached.path = candidate;
        reached.folder = here.Text();
        reached.exists = true;
        reached.disk = disk;
        reached.attributes = tag.FileAttributes;
        reached.throughLink = throughLink;
        return ERROR_SUCCESS;
    }
    if (!folderWanted) return ErrorIsFolder;
    reached.path = reached.folder = here.Text();
    return ERROR_SUCCESS;
}

// What is said of a walk's failure.
std::string WalkReason(DWORD error, const std::string &why) {
    if (!why.empty()) return why;
    if (error == ErrorIsFolder) return "a directory, not a file: " + SystemReason(ERROR_ACCESS_DENIED);
    // A file where a folder is wanted: the path reaches nothing, as the
    // system says of such a name.
    if (error == ERROR_DIRECTORY) return SystemReason(ERROR_PATH_NOT_FOUND);
    return SystemReason(error);
}

// A handle of the folder a walk ended in, opened as itself.
HANDLE OpenFolder(const std::wstring &folder) {
    const std::wstring name = folder.empty() ? L"." : folder;
    const HANDLE h = CreateFileW(name.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                 ShareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return h;
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) ||
        (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsReparseTagNameSurrogate(tag.ReparseTag))) {
        CloseHandle(h);
        SetLastError(ERROR_CANT_RESOLVE_FILENAME);
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

const SidBytes &ThisUser() {
    static const SidBytes user = ProcessUser();
    return user;
}

}  // namespace

void FollowOthersLinks(bool follow) { followOthers = follow; }

HeldFolder::~HeldFolder() { CloseHeld(handle_); }

bool HeldFolder::Open(const fs::path &path, std::string &reason) {
    CloseHeld(handle_);
    path_ = path;
    Reached reached;
    std::string why;
    const DWORD walked = Walk(path.native(), true, true, reached, why);
    if (walked != ERROR_SUCCESS) {
        reason = walked == ERROR_DIRECTORY && why.empty() ? "a file of that name is in the way" : WalkReason(walked, why);
        return false;
    }
    // Held without sharing deletion: while the command runs no one can
    // move the folder or remove it, so that its path keeps reaching it.
    const std::wstring name = reached.path.empty() ? L"." : reached.path;
    const HANDLE h = CreateFileW(name.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                 ShareReadWrite, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        reason = SystemReason();
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        CloseHandle(h);
        reason = "the folder changed while it was looked at";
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


PartFile::~PartFile() {
    Close();
    CloseHeld(folder_);
}

void PartFile::Close() {
    CloseHeld(writer_);
    CloseHeld(held_);
}

bool PartFile::Find(const fs::path &path, OutputKind &kind, std::string &reason) {
    return FindFrom(-1, path, kind, reason);
}

bool PartFile::FindIn(const HeldFolder &folder, const fs::path &leaf, OutputKind &kind, std::string &reason) {
    if (folder.Handle() == -1) {
        failureCode_ = KavErrCreate;
        reason = "no folder is held";
        return false;
    }
    // The folder is held where it is (see HeldFolder::Open): its path
    // reaches it for as long as the command runs.
    return FindFrom(folder.Handle(), folder.Path() / leaf, kind, reason);
}

bool PartFile::FindFrom(intptr_t start, const fs::path &path, OutputKind &kind, std::string &reason) {
    Close();
    CloseHeld(folder_);
    found_ = Found{};
    note_.clear();
    inPlace_ = false;
    const auto refuse = [&](DWORD error, const std::string &why) {
        failureCode_ = DriverCode(error);
        reason = why.empty() ? SystemReason(error) : why;
        return false;
    };
    Reached reached;
    // A device named as itself is not walked: the system finds it in every
    // folder, or in its own space. A name that only looks like one (where
    // the system keeps no such device) is walked as any other.
    const HANDLE device = NamesDevice(path.native())
                              ? CreateFileW(path.c_str(), 0, ShareAll, nullptr, OPEN_EXISTING, 0, nullptr)
                              : INVALID_HANDLE_VALUE;
    const bool named = device != INVALID_HANDLE_VALUE && GetFileType(device) != FILE_TYPE_DISK;
    if (device != INVALID_HANDLE_VALUE) CloseHandle(device);
    if (named) {
        reached.path = path.native();
        reached.exists = true;
        reached.disk = false;
    } else {
        std::string why;
        const DWORD walked = Walk(path.native(), false, false, reached, why);
        if (walked != ERROR_SUCCESS) return refuse(walked, WalkReason(walked, why));
    }
    target_ = fs::path(reached.path);
    if (!reached.exists) {
        kind = OutputKind::Missing;
    } else if (!reached.disk) {
        if (reached.throughLink) {
            return refuse(ERROR_ACCESS_DENIED, "a link to " + Shown(reached.path) +
                                                   ", a device, not a file: nothing is written through a link to a "
                                                   "device, a pipe or a socket (name it as itself to write it)");
        }
        found_.exists = true;
        kind = OutputKind::Special;
        return true;
    } else {
        if (reached.attributes & FILE_ATTRIBUTE_READONLY) {
            return refuse(ERROR_ACCESS_DENIED, "the file is read-only: " + SystemReason(ERROR_ACCESS_DENIED));
        }
        // A file the user may not write is not replaced either.
        const HANDLE h = CreateFileW(target_.c_str(), GENERIC_WRITE, ShareAll, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            return refuse(error, error == ERROR_ACCESS_DENIED ? "the file may not be written: " + SystemReason(error) : "");
        }
        BY_HANDLE_FILE_INFORMATION info{};
        if (GetFileInformationByHandle(h, &info)) found_.links = info.nNumberOfLinks;
        CloseHandle(h);
        found_.exists = true;
        kind = OutputKind::Regular;
        if (found_.links > 1) {
            note_ = "the file had " + std::to_string(found_.links) +
                    " names: this one now names the new file, the others keep the old one";
        }
    }
    // The folder the new file is made, renamed and removed in: the held
    // one where the file is in it, else the walk's own, held from now on.
    HANDLE folder = OpenFolder(reached.folder);
    HANDLE held = INVALID_HANDLE_VALUE;
    if (folder != INVALID_HANDLE_VALUE && start != -1 && SameFileHeld(folder, AsHandle(start)) &&
        DuplicateHandle(GetCurrentProcess(), AsHandle(start), GetCurrentProcess(), &held, 0, FALSE,
                        DUPLICATE_SAME_ACCESS)) {
        CloseHandle(folder);
        folder = held;
    }
    if (folder == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return refuse(error, error == ERROR_ACCESS_DENIED ? "the folder " + Shown(reached.folder) +
                                                                " may not be opened by this user: " + SystemReason(error)
                                                          : "");
    }
    folder_ = FromHandle(folder);
    return true;
}

PartFile::Made PartFile::Create(const std::string &suffix, std::string &reason) {
    Close();
    // ASCII: a dot, hex digits, ".part"
    const std::wstring name = PartBase(target_.filename().native(), NameMax) + std::wstring(suffix.begin(), suffix.end());
    // It reads and may delete, so that it is renamed and removed through
    // this handle; it shares no deletion, so that no one else may.
    const HANDLE h = OpenIn(AsHandle(folder_), name, GENERIC_READ | DELETE, ShareReadWrite, NtFileCreate);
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
    path_ = target_;
    path_.replace_filename(name);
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
        h = ReOpenFile(AsHandle(held_), GENERIC_READ | GENERIC_WRITE, ShareAll, 0);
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
        writer_ = inPlace_ ? Handle(false) : FromHandle(ReOpenFile(AsHandle(held_), GENERIC_WRITE, ShareAll, 0));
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
    if (writer_ == -1) writer_ = FromHandle(ReOpenFile(AsHandle(held_), GENERIC_WRITE, ShareAll, 0));
    if (writer_ == -1 || !FlushFileBuffers(AsHandle(writer_))) {
        reason = SystemReason();
        return false;
    }
    return true;
}

PartFile::Replaced PartFile::Rename(std::string &reason) {
    // Through the held handle, relative to the held folder: no name on
    // the way is looked up again. The other handles of the file share its
    // deletion, so they may stay open over the move.
    const std::wstring base = target_.filename().native();
    const NtCalls &nt = Nt();
    std::vector<uint8_t> buffer(offsetof(FileRenameBuffer, name) + base.size() * sizeof(wchar_t));
    auto *rename = reinterpret_cast<FileRenameBuffer *>(buffer.data());
    rename->replaceIfExists = TRUE;
    rename->root = AsHandle(folder_);
    rename->nameLength = static_cast<ULONG>(base.size() * sizeof(wchar_t));
    std::memcpy(rename->name, base.data(), base.size() * sizeof(wchar_t));
    IO_STATUS_BLOCK io{};
    const LONG status = nt.setInformation && nt.dosError && held_ != -1
                            ? nt.setInformation(AsHandle(held_), &io, rename, static_cast<ULONG>(buffer.size()),
                                                NtRenameInformation)
                            : -1;
    if (status < 0) {
        reason = SystemReason(status == -1 ? ERROR_PROC_NOT_FOUND : nt.dosError(status));
        return Replaced::NotReplaced;  // still held: Remove takes it
    }
    // The rename is not written through as a move by name can be: a flush
    // of the file writes its new name with its metadata.
    if (writer_ != -1) FlushFileBuffers(AsHandle(writer_));
    Close();
    return Replaced::Replaced;
}

bool PartFile::SyncFolder(std::string &) { return true; }

bool PartFile::SameFolder(const PartFile &) const { return true; }  // no folder is synced on its own

void PartFile::Remove() {
    // Deleted through its own handle, which is the only one that may.
    if (held_ != -1 && !inPlace_) {
        FILE_DISPOSITION_INFO dispose{};
        dispose.DeleteFile = TRUE;
        CloseHeld(writer_);
        SetFileInformationByHandle(AsHandle(held_), FileDispositionInfo, &dispose, sizeof dispose);
    }
    Close();
}

void PartFile::RemoveStale() {
    const std::wstring base = PartBase(target_.filename().native(), NameMax);
    const std::vector<uint8_t> &user = ThisUser();
    if (user.empty() || folder_ == -1) return;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(AsHandle(folder_), &info)) return;
    using FolderId = std::pair<DWORD, std::pair<DWORD, DWORD>>;
    static PartListings<wchar_t, FolderId> listings;
    const FolderId id{info.dwVolumeSerialNumber, {info.nFileIndexHigh, info.nFileIndexLow}};
    fs::path pattern = target_;
    pattern.replace_filename(L"*.part");
    const auto list = [&pattern](const auto &keep) {
        WIN32_FIND_DATAW found{};
        const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return;
        do {
            keep(std::wstring(found.cFileName));
        } while (FindNextFileW(search, &found));
        FindClose(search);
    };
    for (const std::wstring &name : listings.Take(id, base, list)) RemoveIfStale(AsHandle(folder_), name, user);
}
