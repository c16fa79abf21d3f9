// Documents the tool holds in memory: standard input read whole, and
// standard output gathered while the driver writes it. The driver reaches
// them through an I/O table the tool installs in a document; every other
// name that table is given goes on to the driver's own table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "abi/iotable.h"
#include "files/streamnames.h"
#include "io/routetable.h"
#include "io/tablestamps.h"
#include "loader/hostdriver.h"

// The name the driver is given for a file the user named: one of the two
// above for "-" (by the direction of the document), else the name itself.
const char *DriverFileName(const char *file, bool writing);

// Bytes gathered for an output that leaves only once they are complete and
// checked (output/outputfile.h holds them). It exists once the driver
// created it, or once bytes were added.
struct GatheredStream {
    std::vector<uint8_t> bytes;
    bool exists = false;

    // Adds bytes at the end; the stream then exists. False when memory
    // runs out or the driver's 32-bit positions cannot reach them, with
    // the reason.
    bool Append(const uint8_t *data, size_t size, std::string &reason);
    // Empties the stream and lets its bytes go.
    void Discard();
};

// One document's table. Standard input is read by the name
// StandardInputName, from bytes the table is given; standard output is
// written and read back by StandardOutputName, into the stream the table
// is given. A name with nothing to serve it does not open (KavErrOpen,
// KavErrAccessDenied for a create).
class MemoryTable {
public:
    MemoryTable() = default;
    MemoryTable(const MemoryTable &) = delete;
    MemoryTable &operator=(const MemoryTable &) = delete;

    // The bytes of standard input; they outlive the table.
    void ServeInput(const std::vector<uint8_t> *bytes) { input_ = bytes; }
    // The stream standard output is gathered in; it outlives the table.
    void ServeOutput(GatheredStream *output) { output_ = output; }
    // Puts the table in the document, in front of the table it has.
    // 0 or the driver's negative code.
    int Install(const LoadedDriver &driver, GifDocument *doc);

    // The table's calls, as its functions make them.
    IoHandle Create(const void *name, int32_t format, int32_t code, const void *base, int32_t flags);
    int32_t Remove(const void *name, int32_t arg);
    IoHandle Open(const void *name, int32_t format, int32_t code, const void *base, int32_t mode);
    int32_t Close(IoHandle handle);
    int32_t Write(IoHandle handle, const void *buffer, uint32_t count);
    int32_t Read(IoHandle handle, void *buffer, uint32_t count);
    int32_t Seek(IoHandle handle, int32_t distance, int32_t method);

private:
    IoHandle StreamHandle(const std::vector<uint8_t> *read, std::vector<uint8_t> *write);

    const std::vector<uint8_t> *input_ = nullptr;
    GatheredStream *output_ = nullptr;
    IoFunctionTable behind_;  // the document's table before ours
    RouteSlots slots_;
    HeldStamp<MemoryTable> stamp_;
};
