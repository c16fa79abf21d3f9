// The names of the standard streams: "-" as the user gives it, and the two
// names under which the driver sees the tool's in-memory documents. They
// reach no file system: only documents with the tool's table installed use
// them.
#pragma once

#include <cstring>

constexpr const char *StandardInputName = "<standard input>";
constexpr const char *StandardOutputName = "<standard output>";

// True for "-", the name of standard input or output.
inline bool IsStandardStream(const char *name) { return std::strcmp(name, "-") == 0; }

// True for a name the driver is given for one of the in-memory streams.
inline bool IsMemoryName(const char *driverName) {
    return std::strcmp(driverName, StandardInputName) == 0 || std::strcmp(driverName, StandardOutputName) == 0;
}
