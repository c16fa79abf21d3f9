#include "faults/tooltable_backend.h"

#include <gtest/gtest.h>

#include "abi/entrytable.h"
#include "io/filetable.h"

ToolTableBackend::ToolTableBackend(FaultSession session) : SystemBackend(session) {
    const IoFunctionTable table = FileTableOver(BuiltinIoTable());
    EXPECT_EQ(KavGifSetIOFns(Doc(), &table), 0);
}

std::vector<OpenCount> ToolTableBackend::OpenCounts() {
    std::vector<OpenCount> counts = SystemBackend::OpenCounts();
    counts.push_back({"handle of the tool's table", FileTableOpenHandles()});
    return counts;
}
