// The names of the standard streams: "-" as the user gives it, and the
// names under which the driver sees the tool's in-memory documents (the
// third holds bytes the tool puts together to have the driver read). They
// reach no file system: only documents with the tool's table installed use
// them.
#pragma once

#include <cstring>

constexpr const char *StandardInputName = "<standard input>";
constexpr const char *StandardOutputName = "<standard output>";
constexpr const char *ProbeStreamName = "<bytes to read>";

// True for "-", the name of standard input or output.
inline bool IsStandardStream(const char *name) { return std::strcmp(name, "-") == 0; }

// True for a name the driver is given for one of the in-memory streams.
inline bool IsMemoryName(const char *driverName) {
    return std::strcmp(driverName, StandardInputName) == 0 || std::strcmp(driverName, StandardOutputName) == 0 ||
           std::strcmp(driverName, ProbeStreamName) == 0;
}
