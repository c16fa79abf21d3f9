#include "host/errortext.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "abi/errors.h"
#include "abi/gifformat.h"
#include "abi/netfailure.h"
#include "io/filetable.h"
#include "files/hostfiles.h"
#include "files/partfile.h"
#include "os/showntext.h"
#include "platform/platform.h"

namespace {

struct ErrorText {
    int code;
    const char *meaning;
};

constexpr ErrorText ErrorTexts[] = {
    // What a network source's read returns when it fails (no driver code).
    {-1, "a read of the network source failed"},
    {KavErrShortRead, "fewer bytes read than requested"},
    {KavErrNotGif, "not a GIF file, or a request the driver does not support"},
    {KavErrNoMemory, "out of memory"},
    {KavErrInvalidParameter, "invalid function or parameter (system error)"},
    {KavErrTagMissing, "a required document tag is missing"},
    {KavErrWrite, "write failed"},
    {KavErrClose, "close failed"},
    {KavErrCreate, "create failed"},
    {KavErrDiskFull, "disk full or short write"},
    {KavErrInvalidHandle, "invalid handle"},
    {KavErrAccessDenied, "access denied"},
    {KavErrNotFound, "file or path not found"},
    {KavErrOpen, "open failed"},
    {KavErrSeek, "seek failed, or the file is not where it must be"},
    {KavErrNotAvailable, "operation not available"},
    {KavErrPageEnd, "read past the end of a page's data"},
    {KavErrNoResources, "out of system resources"},
    {KavErrDelete, "delete failed"},
    {KavErrLockViolation, "lock violation"},
    {KavErrSharingBuffer, "sharing buffer exceeded"},
    {KavErrRead, "read failed, or the GIF stream ended early"},
    {KavErrHostTooOld, "the loaded host library is too old"},
};

// The C library's number for a system error (a Windows number, as the
// platform layer reports it on every system) that an open meets, whose
// words are the same on both systems; 0 for another.
int ErrnoOf(uint32_t error) {
    switch (error) {
        case 2: case 3: case 123: return ENOENT;  // file, path not found; an invalid name
        case 4: return EMFILE;                    // too many open files
        case 5: return EACCES;                    // access denied
        case 6: return EBADF;                     // invalid handle
        case 8: return ENOMEM;                    // not enough memory
        case 19: return EROFS;                    // write protected
        case 32: return EBUSY;                    // sharing violation
        case 33: return EAGAIN;                   // lock violation
        case 80: return EEXIST;                   // the file exists
        case 87: return EINVAL;                   // invalid parameter
        case platform::ErrorDiskFull: return ENOSPC;
        case 206: return ENAMETOOLONG;            // the name is too long
        case 1921: return ELOOP;                  // a name that cannot be resolved (links)
        default: return 0;
    }
}

// The reason phrases of the HTTP error statuses (RFC 9110 and its kin).
struct StatusText {
    int status;
    const char *reason;
};
constexpr StatusText StatusTexts[] = {
    {300, "Multiple Choices"}, {301, "Moved Permanently"}, {302, "Found"}, {303, "See Other"},
    {304, "Not Modified"}, {305, "Use Proxy"}, {307, "Temporary Redirect"}, {308, "Permanent Redirect"},
    {400, "Bad Request"}, {401, "Unauthorized"}, {402, "Payment Required"}, {403, "Forbidden"},
    {404, "Not Found"}, {405, "Method Not Allowed"}, {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"}, {408, "Request Timeout"}, {409, "Conflict"}, {410, "Gone"},
    {411, "Length Required"}, {412, "Precondition Failed"}, {413, "Content Too Large"},
    {414, "URI Too Long"}, {415, "Unsupported Media Type"}, {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"}, {418, "I'm a teapot"}, {421, "Misdirected Request"},
    {422, "Unprocessable Content"}, {423, "Locked"}, {424, "Failed Dependency"}, {425, "Too Early"},
    {426, "Upgrade Required"}, {428, "Precondition Required"}, {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"}, {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"}, {501, "Not Implemented"}, {502, "Bad Gateway"},
    {503, "Service Unavailable"}, {504, "Gateway Timeout"}, {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"}, {507, "Insufficient Storage"}, {508, "Loop Detected"},
    {510, "Not Extended"}, {511, "Network Authentication Required"},
};

std::string StatusWords(int status) {
    for (const StatusText &t : StatusTexts) {
        if (t.status == status) return std::to_string(status) + " " + t.reason;
    }
    return std::to_string(status);
}

std::string LimitValue(const platform::TransferLimitVariable &limit) {
    return std::to_string(platform::TransferLimitValue(limit));
}

// Why the driver's network attempt for a name failed, by the name as the
// user gave it; set by every open of a document on the name.
std::vector<std::pair<std::string, int32_t>> networkFailures;

// What kinds of files users give as a GIF by mistake start with.
struct Signature {
    const char *bytes;
    size_t size;
    size_t at;
    const char *kind;
};
constexpr Signature Signatures[] = {
    {"\x89PNG\r\n\x1a\n", 8, 0, "a PNG image"},
    {"\xff\xd8\xff", 3, 0, "a JPEG image"},
    {"WEBP", 4, 8, "a WebP image"},
    {"BM", 2, 0, "a BMP image"},
    {"II*\0", 4, 0, "a TIFF image"},
    {"MM\0*", 4, 0, "a TIFF image"},
    {"\0\0\1\0", 4, 0, "a Windows icon"},
    {"%PDF", 4, 0, "a PDF document"},
    {"PK\x03\x04", 4, 0, "a ZIP archive"},
    {"\x1f\x8b", 2, 0, "a gzip file"},
    {"\x7f" "ELF", 4, 0, "a program (ELF)"},
    {"MZ", 2, 0, "a Windows program"},
};

// The bytes as text a user can read: printable ASCII as it is, the rest
// escaped as in C.
std::string Shown(const uint8_t *bytes, size_t size) {
    std::string text;
    for (size_t k = 0; k < size; ++k) {
        const uint8_t c = bytes[k];
        char escaped[8];
        if (c == '\\') text += "\\\\";
        else if (c == '\r') text += "\\r";
        else if (c == '\n') text += "\\n";
        else if (c == '\t') text += "\\t";
        else if (c >= 0x20 && c < 0x7f) text += static_cast<char>(c);
        else {
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            text += escaped;
        }
    }
    return text;
}

// What a file that the driver found too short or no GIF holds, from its
// first bytes and its size (-1: unknown); empty when that says nothing
// more than the driver's code.
std::string DescribeStart(const uint8_t *head, size_t length, int64_t size) {
    if (length == 0) return "an empty file";
    // A size below what was read is not the file's (a device, a file the
    // system makes as it is read).
    if (size < static_cast<int64_t>(length)) size = -1;
    const std::string bytes(reinterpret_cast<const char *>(head), length);
    const bool gifSignature = bytes.compare(0, 3, "GIF") == 0;
    const bool gifVersion = bytes.compare(0, 6, "GIF87a") == 0 || bytes.compare(0, 6, "GIF89a") == 0;
    const std::string shortFile = size >= 0 && size < static_cast<int64_t>(GifHeaderSize)
                                      ? "it holds only " + std::to_string(size) + (size == 1 ? " byte" : " bytes") +
                                            ", fewer than a GIF header"
                                      : "";
    if (gifVersion) return shortFile.empty() ? std::string() : "a GIF file cut short: " + shortFile;
    const std::string shown = Shown(head, length < 8 ? length : 8);
    if (gifSignature && length >= 6) {
        return "not a GIF file of a known version: it starts with " + Shown(head, 6) + ", where GIF87a or GIF89a is due";
    }
    std::string said = "not a GIF file: it starts with " + shown;
    for (const Signature &sig : Signatures) {
        if (length >= sig.at + sig.size && bytes.compare(sig.at, sig.size, sig.bytes, sig.size) == 0) {
            said += ", " + std::string(sig.kind);
            break;
        }
    }
    return shortFile.empty() ? said : said + "; " + shortFile;
}

// Whether the name is a device (/dev/zero, /dev/urandom), which reads as
// bytes without end or as none, whatever size the system gives it.
bool IsDevice(const char *file) {
    std::error_code error;
    const std::filesystem::file_type type = std::filesystem::status(PathOfName(file), error).type();
    return type == std::filesystem::file_type::character || type == std::filesystem::file_type::block;
}

// What the start of the user's file says of it, as DescribeStart.
std::string ContentReason(const char *file, const FileTableNote &note) {
    uint8_t head[16] = {};
    size_t length = sizeof head;
    int64_t size = -1;
    if (IsStandardStream(file)) {
        std::vector<uint8_t> bytes;
        std::string unread;
        if (!ReadWholeFile(file, bytes, unread)) return {};
        length = bytes.size() < length ? bytes.size() : length;
        if (length > 0) std::memcpy(head, bytes.data(), length);
        size = static_cast<int64_t>(bytes.size());
    } else if (IsLocalFileName(file)) {
        // Only what the tool's table read of the file: the name is not
        // opened again to describe it (with --direct nothing was read).
        if (!note.headRead) return {};
        length = note.headLength;
        std::memcpy(head, note.head, length);
        size = note.size;
        if (IsDevice(file)) {
            if (length == 0) return "a device that gives no bytes";
            const std::string said = DescribeStart(head, length, -1), noGif = "not a GIF file";
            if (said.compare(0, noGif.size(), noGif) == 0) return "a device that gives no GIF" + said.substr(noGif.size());
            return said.empty() ? said : "a device: " + said;
        }
    } else {
        return {};
    }
    return DescribeStart(head, length, size);
}

// Whether the name is a directory, which the system refuses to open as a
// file with a reason that does not say so (access denied on Windows).
bool IsDirectory(const char *file) {
    std::error_code error;
    return std::filesystem::is_directory(PathOfName(file), error);
}

}  // namespace

void NoteNetworkFailure(const char *file, int32_t cause) {
    if (!file) return;
    for (auto it = networkFailures.begin(); it != networkFailures.end(); ++it) {
        if (it->first == file) {
            networkFailures.erase(it);
            break;
        }
    }
    if (cause != NetFailureNone) networkFailures.emplace_back(file, cause);
}

std::string NetworkFailureText(int32_t cause) {
    const int32_t code = cause & NetFailureCodeMask;
    switch (cause & NetFailureKindMask) {
    case NetFailureHttpStatus: return "the server answered " + StatusWords(code);
    case NetFailureFtpReply: return "the FTP server answered " + std::to_string(code);
    default: break;
    }
    switch (cause) {
    case NetFailureNone: return {};
    case NetFailureNoService: return "the system's internet service cannot be used";
    case NetFailureBadName: return "no URL of its own, or on the base location's host, can be made of the name";
    case NetFailureConnect: return "no connection to the server";
    case NetFailureCertificate: return "the server's TLS certificate is not trusted";
    case NetFailureSecureChannel: return "the TLS connection to the server failed";
    case NetFailureTooManyRedirects: return "more than 10 redirects";
    case NetFailureDowngrade: return "a redirect from https to plain http, refused";
    case NetFailureRedirectRefused: return "a redirect to a scheme that is not served, refused";
    case NetFailureDeadline:
        return "the download took longer than the " + LimitValue(platform::TotalSecondsVariable) + " seconds " +
               platform::TotalSecondsVariable.variable + " allows in all";
    case NetFailureSizeLimit:
        return "the resource is larger than the " + LimitValue(platform::MaxBytesVariable) + " bytes " +
               platform::MaxBytesVariable.variable + " allows";
    case NetFailureStall:
        return "the download stalled: fewer than " + LimitValue(platform::StallBytesVariable) + " bytes came in " +
               LimitValue(platform::StallSecondsVariable) + " seconds, the pace " +
               platform::StallBytesVariable.variable + " and " + platform::StallSecondsVariable.variable + " ask for";
    default: return "the transfer failed";
    }
}

const char *DriverErrorMeaning(int code) {
    for (const ErrorText &e : ErrorTexts) {
        if (e.code == code) return e.meaning;
    }
    return "unknown error";
}

std::string SystemErrorText(uint32_t error) {
    const int number = ErrnoOf(error);
    return number != 0 ? std::strerror(number) : "system error " + std::to_string(error);
}

std::string LocalOpenReason(const char *file, const FileTableNote &note) {
    if (!IsLocalFileName(file)) return {};
    // The driver's own table (--direct) notes nothing, and the systems'
    // reasons for a directory do not say what it is.
    if (IsDirectory(file)) return "a directory, not a file";
    return note.openFailure != 0 ? SystemErrorText(note.openFailure) : std::string();
}

std::string ReadChangeReason(const char *file, const FileTableNote &note) {
    if (!IsLocalFileName(file) || !note.changedWhileRead) return {};
    return "the file changed while it was read";
}

std::string ErrorMessage(int code) { return DriverErrorMeaning(code); }

std::string ErrorMessage(int code, const char *file, const FileTableNote &note) {
    if (!file) return DriverErrorMeaning(code);
    std::string reason;
    for (const auto &failure : networkFailures) {
        if (failure.first == file) reason = NetworkFailureText(failure.second);
    }
    if (reason.empty()) reason = LocalOpenReason(file, note);
    if (reason.empty()) reason = ReadChangeReason(file, note);
    if (reason.empty() && (code == KavErrShortRead || code == KavErrNotGif)) reason = ContentReason(file, note);
    return ErrorMessageWithReason(code, reason);
}

std::string ErrorMessageWithReason(int code, const std::string &reason) {
    std::string message = DriverErrorMeaning(code);
    if (!reason.empty()) message += " (" + reason + ")";
    return message;
}

int ReportFailure(const char *file, const char *what, int code, const FileTableNote &note) {
    std::fprintf(stderr, "kavgif: %s: %s: error %d: %s\n", ShownName(file).c_str(), what, code,
                 ErrorMessageWithReason(code, ReadChangeReason(file, note)).c_str());
    return 1;
}

int ReportOpenFailure(const char *file, const char *what, int code, const FileTableNote &note) {
    std::fprintf(stderr, "kavgif: %s: %s: error %d: %s\n", ShownName(file).c_str(), what, code,
                 ErrorMessage(code, file, note).c_str());
    return 1;
}
