#include "outputfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <system_error>

#include "hostfiles.h"
#include "partfile.h"

namespace fs = std::filesystem;

namespace {

// Names of temporary files tried before giving up on finding a free one.
constexpr int NameTries = 16;
// Links followed to the file they name, at most (the system's own limit).
constexpr int MaxLinks = 40;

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
    if (!temp_.empty() && !committed_) Discard();
}

void OutputFile::Discard() {
    // Closed first: Windows removes no file that a handle of its own holds.
    part_.Close();
    std::error_code error;
    fs::remove(temp_, error);
    temp_.clear();
}

bool OutputFile::Create(std::string &reason) {
    if (inPlace_ || !temp_.empty()) return true;
    target_ = FollowLinks(PathOfName(name_));
    std::error_code error;
    const fs::file_status status = fs::status(target_, error);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        // A device or pipe takes the bytes as they come; anything else (a
        // directory) refuses them as it always did.
        inPlace_ = true;
        writeName_ = name_;
        return true;
    }
    // A file the user may not write is not replaced either.
    if (fs::exists(status) && !MayWriteFile(target_, reason)) return false;
    // What a killed run left for this name goes before a new one is made.
    RemoveStaleParts(target_);
    for (int k = 0; k < NameTries; ++k) {
        temp_ = target_;
        temp_ += Suffix();
        writeName_ = NarrowPathName(temp_);
        const PartFile::Made made = part_.Create(temp_, reason);
        if (made == PartFile::Made::Made) {
            if (fs::exists(status)) part_.CopyMode(status.permissions());
            return true;
        }
        if (made == PartFile::Made::Failed) return false;
    }
    temp_.clear();
    writeName_.clear();
    return false;
}

bool OutputFile::Write(const std::vector<uint8_t> &bytes, std::string &reason) {
    if (IsStandardStream(name_.c_str())) return WriteStandardOutput(bytes, reason);
    if (!Create(reason)) return false;
    if (!inPlace_) return part_.Write(bytes.data(), bytes.size(), reason);
    FILE *f = std::fopen(name_.c_str(), "wb");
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
    if (!part_.Held()) {
        // The driver made the file where the tool could not: nothing holds
        // it to sync it through.
        reason = "the temporary file was not made by the tool";
        Discard();
        return false;
    }
    switch (part_.Replace(target_, reason)) {
    case PartFile::Replaced::Replaced:
        committed_ = true;
        return true;
    case PartFile::Replaced::Unsynced:
        committed_ = true;
        return false;
    case PartFile::Replaced::NotReplaced:
        break;
    }
    Discard();
    return false;
}

bool WriteWholeFile(const char *name, const std::vector<uint8_t> &bytes, std::string &reason) {
    OutputFile out(name);
    return out.Write(bytes, reason) && out.Commit(reason);
}
