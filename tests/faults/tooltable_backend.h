// The command-line host's own table (buffered reads and writes) in front of
// the built-in one, over local files while the system seam fails calls.
// tooltable_backend.cpp is the only place the fault sessions reach the
// tool's table from.
#pragma once

#include <memory>

#include "support/faultharness.h"

class FileTable;

class ToolTableBackend : public SystemBackend {
public:
    static constexpr const char *Name = "ToolFileTable";
    explicit ToolTableBackend(FaultSession session);
    ~ToolTableBackend() override;  // frees the document before its table goes
    std::vector<OpenCount> OpenCounts() override;

private:
    std::unique_ptr<FileTable> files_;
};
