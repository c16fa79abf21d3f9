// The tool's own I/O table for the local files it opens. The driver's
// built-in table makes one system call per length byte and per sub-block
// (it is unbuffered by design); a host is free to do better, and the tool
// does: a file opened for reading is read from a read-only memory map of
// it, or through a 64 KiB read buffer where it cannot be mapped (pipes,
// devices, empty files), the map's memory given back behind the reader as
// it moves on, so that a large file costs no more than a small one; a file
// the driver creates is written through a
// 64 KiB buffer, flushed on every seek, read and close.
//
// Names the table does not serve itself go on to the table behind it (the
// built-in one), unchanged: "mem:" and other prefixed names, URLs, names
// with a base location, opens for writing, creates with attribute bits.
// Where its own open or create fails, the table behind is asked in its
// place, so that the driver's own codes describe the failure. A write
// failure found by a flush is returned by the call that flushed (seek,
// read, write or close). What a page's close writes over (the header) goes
// through at once, and so does the trailer byte written right after a
// block terminator, so that a page the driver reports finished is in the
// file; no seek lands past the bytes that reached the file.
#pragma once

#include <cstdint>

#include "abi/iotable.h"
#include "platform/platform.h"

struct GifDocument;
struct LoadedDriver;

constexpr uint32_t FileTableBufferSize = 64 * 1024;

// The table, with `behind` as the table it passes other names to. One
// table behind serves the whole process.
IoFunctionTable FileTableOver(const IoFunctionTable &behind);
// Whether files opened for reading are mapped (tests: false makes the read
// buffer serve every file).
void MapFilesForReading(bool map);
// Handles of the table not closed yet (its own and those passed on).
int FileTableOpenHandles();

// Whether documents get the table (false: the driver's built-in table
// stays, the tool's --direct).
void UseFileTable(bool use);
// Puts the table in the document, in front of the table it has, unless
// --direct asked for the built-in one: 0 or the driver's negative code.
int InstallFileTable(const LoadedDriver &driver, GifDocument *doc);
