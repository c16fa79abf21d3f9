// The host's own files, read and written whole with the C library rather
// than through the driver; the name "-" is standard input or output.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "os/nametext.h"
#include "files/streamnames.h"

// True for a name the driver takes as a local file (NamesLocalFile: no
// "mem:" name, no URL), and neither "-" nor one of the tool's in-memory
// streams.
bool IsLocalFileName(const char *name);

// Whether the local name is a FIFO or a socket, whose bytes can be read
// once.
bool NamesPipe(const char *name);

// Reads the whole file, or standard input for "-" (read once, its bytes
// kept for every later "-"). On failure `reason` holds the system's reason.
bool ReadWholeFile(const char *name, std::vector<uint8_t> &bytes, std::string &reason);
// The bytes of standard input, read at the first call (on the main
// thread) and kept for the process; null with the system's reason when it
// cannot be read.
const std::vector<uint8_t> *StandardInputBytes(std::string &reason);

// Writes the bytes to standard output, flushed.
bool WriteStandardOutput(const std::vector<uint8_t> &bytes, std::string &reason);
bool WriteStandardOutput(const uint8_t *data, size_t size, std::string &reason);

// Whether two names the user gave reach the same local file ("-" reaches
// none).
bool NamesSameFile(const char *a, const char *b);

// Where a command's report goes: standard error when its output file is
// standard output ("-", or a name of the file standard output is), so the
// two never mix.
FILE *ReportStream(const char *outName);
