/*
 * Runs the fault sessions with a FileTable laid over the built-in I/O table, and adds that table's
 * open handles to the counts the tests compare.
 */
#include "faults/tooltable_backend.h"

#include <gtest/gtest.h>

#include "abi/entrytable.h"
#include "io/filetable.h"

ToolTableBackend::ToolTableBackend(FaultSession session)
    : SystemBackend(session), files_(std::make_unique<FileTable>()) {
    const IoFunctionTable table = files_->Over(BuiltinIoTable());
    EXPECT_EQ(KavGifSetIOFns(Doc(), &table), 0);
}

ToolTableBackend::~ToolTableBackend() {
    // The base destructor runs only after files_ is gone, too late for this.
    if (Doc()) Free();
}

std::vector<OpenCount> ToolTableBackend::OpenCounts() {
    std::vector<OpenCount> counts = SystemBackend::OpenCounts();
    counts.push_back({"handle of the tool's table", files_->OpenHandles()});
    return counts;
}
