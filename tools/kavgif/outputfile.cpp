#include "outputfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <system_error>

#include "hostfiles.h"
#include "platform/platform.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// Names of temporary files tried before giving up on finding a free one.
constexpr int NameTries = 16;
// Links followed to the file they name, at most (the system's own limit).
constexpr int MaxLinks = 40;

// The file a name the user gave reaches, as the driver's files see it: its
// narrow text read as the driver reads it (the ANSI code page on Windows,
// UTF-8 elsewhere), so that the tool and the driver name the same file.
fs::path PathOf(const std::string &name) {
    const std::u16string wide = WideName(name);
#if defined(_WIN32)
    return fs::path(std::wstring(wide.begin(), wide.end()));
#else
    std::string narrow(platform::WideToNarrow(wide.data(), wide.size(), nullptr, 0), '\0');
    if (!narrow.empty()) platform::WideToNarrow(wide.data(), wide.size(), &narrow[0], narrow.size());
    return fs::path(narrow);
#endif
}

// The narrow text of a path, to give the driver.
std::string NarrowName(const fs::path &path) {
#if defined(_WIN32)
    const std::wstring &native = path.native();
    const std::u16string wide(native.begin(), native.end());
    std::string narrow(platform::WideToNarrow(wide.data(), wide.size(), nullptr, 0), '\0');
    if (!narrow.empty()) platform::WideToNarrow(wide.data(), wide.size(), &narrow[0], narrow.size());
    return narrow;
#else
    return path.native();
#endif
}

// The file the name reaches once links are followed: the one to replace,
// so that a link stays a link to the new file.
fs::path FollowLinks(fs::path path) {
    for (int k = 0; k < MaxLinks; ++k) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(path, error))) break;
        const fs::path link = fs::read_symlink(path, error);
        if (error) break;
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
    return path;
}

// Opens the file for writing, made only when `fresh` and failing if it
// exists; its contents are left alone. -1 with errno set.
int OpenForWriting(const fs::path &path, bool fresh) {
#if defined(_WIN32)
    return _wopen(path.c_str(), _O_WRONLY | _O_BINARY | (fresh ? _O_CREAT | _O_EXCL : 0), _S_IREAD | _S_IWRITE);
#else
    return ::open(path.c_str(), O_WRONLY | O_CLOEXEC | (fresh ? O_CREAT | O_EXCL : 0), 0666);
#endif
}

void CloseFile(int fd) {
#if defined(_WIN32)
    _close(fd);
#else
    ::close(fd);
#endif
}

FILE *OpenStream(const fs::path &path) {
#if defined(_WIN32)
    return _wfopen(path.c_str(), L"wb");
#else
    return std::fopen(path.c_str(), "wb");
#endif
}

std::string Suffix() {
    static std::mt19937_64 random{std::random_device{}()};
    char text[32];
    std::snprintf(text, sizeof text, ".%016llx.part", static_cast<unsigned long long>(random()));
    return text;
}

}  // namespace

OutputFile::OutputFile(const char *name) : name_(name) {
    // Standard output, "mem:" names and URLs are no files to replace.
    inPlace_ = !IsLocalFileName(name);
    if (inPlace_) writeName_ = name_;
}

OutputFile::~OutputFile() {
    std::error_code error;
    if (!temp_.empty() && !committed_) fs::remove(temp_, error);
}

bool OutputFile::Create(std::string &reason) {
    if (inPlace_ || !temp_.empty()) return true;
    target_ = FollowLinks(PathOf(name_));
    std::error_code error;
    const fs::file_status status = fs::status(target_, error);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        // A device or pipe takes the bytes as they come; anything else (a
        // directory) refuses them as it always did.
        inPlace_ = true;
        writeName_ = name_;
        return true;
    }
    if (fs::exists(status)) {
        // A file the user may not write is not replaced either.
        const int fd = OpenForWriting(target_, false);
        if (fd < 0) {
            reason = std::strerror(errno);
            return false;
        }
        CloseFile(fd);
    }
    for (int k = 0; k < NameTries; ++k) {
        temp_ = target_;
        temp_ += Suffix();
        writeName_ = NarrowName(temp_);
        const int fd = OpenForWriting(temp_, true);
        if (fd >= 0) {
            CloseFile(fd);
            if (fs::exists(status)) fs::permissions(temp_, status.permissions(), error);
            return true;
        }
        reason = std::strerror(errno);
        if (errno != EEXIST) return false;
    }
    temp_.clear();
    writeName_.clear();
    return false;
}

bool OutputFile::Write(const std::vector<uint8_t> &bytes, std::string &reason) {
    if (IsStandardStream(name_.c_str())) return WriteStandardOutput(bytes, reason);
    if (!Create(reason)) return false;
    FILE *f = inPlace_ ? std::fopen(name_.c_str(), "wb") : OpenStream(temp_);
    if (!f) {
        reason = std::strerror(errno);
        return false;
    }
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) reason = std::strerror(errno);
    return ok;
}

bool OutputFile::Commit(std::string &reason) {
    if (inPlace_) return true;
    if (temp_.empty()) return false;
    std::error_code error;
    fs::rename(temp_, target_, error);
    if (error) {
        reason = error.message();
        fs::remove(temp_, error);
        temp_.clear();
        return false;
    }
    committed_ = true;
    return true;
}

bool WriteWholeFile(const char *name, const std::vector<uint8_t> &bytes, std::string &reason) {
    OutputFile out(name);
    return out.Write(bytes, reason) && out.Commit(reason);
}
