// The command-line host's own table (buffered reads and writes) in front of
// the built-in one, over local files while the system seam fails calls.
// tooltable_backend.cpp is the only place the fault sessions reach the
// tool's table from.
#pragma once

#include "support/faultharness.h"

class ToolTableBackend : public SystemBackend {
public:
    static constexpr const char *Name = "ToolFileTable";
    explicit ToolTableBackend(FaultSession session);
    std::vector<OpenCount> OpenCounts() override;
};
