// The check that the loaded host library is new enough to be handed the
// format catalog.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

constexpr int32_t RequiredHostMajor = 51;
constexpr int32_t RequiredHostMinor = 180;

// Reads the version of the already loaded module of that name. Leaves 0 and
// -1 when the version cannot be determined (no such module, path, version
// information or value), 0 and 0 when the version information cannot be
// read or holds an empty translation or FileVersion.
void ReadHostVersion(const char *moduleName, int32_t &hostMajor, int32_t &hostMinor);

// Parses a FileVersion text of at most `length` characters (or up to its
// NUL): the characters before the first "." make the major version, those
// up to the next "." the minor one. Every character counts as its code less
// 48, digit or not. An empty text changes nothing; without a "." the minor
// version is left as it is.
void ParseHostVersion(const char *text, size_t length, int32_t &hostMajor, int32_t &hostMinor);

// Decides on a version that has been read: 0 to go on (also when it could
// not be determined), or -4594 once the warning naming shortName has been
// shown.
int HostVersionDecide(int32_t hostMajor, int32_t hostMinor, const char *shortName);

// A module's version, read at the first check and decided at every check.
// Concurrent first checks wait for the one read; none sees a half-read
// version.
class HostVersionState {
public:
    explicit HostVersionState(const char *moduleName) : moduleName_(moduleName) {}
    HostVersionState(const HostVersionState &) = delete;
    HostVersionState &operator=(const HostVersionState &) = delete;

    int Check(const char *shortName);
    int32_t hostMajor() const { return hostMajor_; }
    int32_t hostMinor() const { return hostMinor_; }

private:
    const char *moduleName_;
    std::once_flag read_;
    int32_t hostMajor_ = -1;
    int32_t hostMinor_ = -1;
};

// The check of the process's host library, vudorede.dll.
int HostVersionCheck(const char *shortName);
