// Documents the tool holds in memory: standard input read whole, and
// standard output gathered while the driver writes it. The driver reaches
// them through an I/O table the tool installs in a document; every other
// name that table is given goes on to the driver's own table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "loader/hostdriver.h"
#include "files/streamnames.h"

// The name the driver is given for a file the user named: one of the two
// above for "-" (by the direction of the document), else the name itself.
const char *DriverFileName(const char *file, bool writing);

// Reads standard input, once; later calls reuse its bytes. False with the
// system's reason when it cannot be read.
bool LoadStandardInput(std::string &reason);
// What the driver has written as standard output so far (empty before it
// was created). Standard output and every device or pipe named as OUT are
// gathered here whole, so that the driver, which seeks back, writes them
// as it writes a file, and the tool checks them before they leave.
const std::vector<uint8_t> &StandardOutputBytes();
// Adds bytes at the end of the gathered output, which then exists (as if
// the driver had created it). False when memory runs out, with the reason.
bool AppendStandardOutput(const uint8_t *data, size_t size, std::string &reason);
// Empties the gathered output and lets its bytes go.
void DiscardStandardOutput();

// Holds `bytes` as the read-only document ProbeStreamName, in place of
// what it held: how the tool has the driver read bytes it put together.
void SetProbeBytes(std::vector<uint8_t> bytes);

// Puts the tool's table in the document, in front of the table it has.
// 0 or the driver's negative code.
int InstallMemoryTable(const LoadedDriver &driver, GifDocument *doc);
