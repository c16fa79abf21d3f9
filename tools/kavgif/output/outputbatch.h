// Files of one command, each written whole, put in place together: a
// complete file waits here, its data already on its way to the disk, until
// the batch is full or the command has something else to say. Then the
// files are synced (on threads of their own where given, as the waits are
// the disk's), renamed in the order they came, their folder synced once,
// and only then reported, in that order: no file is said to be written
// before it is in place, and the waits for the disk are shared. A file that
// fails a step is removed (or, swapped by someone, left as the system has
// it) and reported with its reason; the others go on. The batch is bounded,
// so that the files held open stay few however many the command writes.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "output/outputfile.h"
#include "os/workerpool.h"

class OutputBatch {
public:
    // What is said of a file once it is in place (`placed`) or has failed
    // with `reason`: 0, or 1 after a failure (or a damaged page) was said.
    using Report = std::function<int(bool placed, const std::string &reason)>;

    // Up to `capacity` files wait; `threads` sync them (0: one after the
    // other on the caller's thread).
    OutputBatch(size_t capacity, unsigned threads);
    // Files still waiting are removed, unreported.
    ~OutputBatch() = default;
    OutputBatch(const OutputBatch &) = delete;
    OutputBatch &operator=(const OutputBatch &) = delete;

    // Takes a complete file and what to say of it. A file the batch cannot
    // hold (gathered in memory, or no local file) is committed and
    // reported at once, after the files before it.
    void Add(std::unique_ptr<OutputFile> file, Report report);
    // Puts every waiting file in place and reports each, in order.
    void Flush();
    // Whether no file waits.
    bool Empty() const { return waiting_.empty(); }
    // The reports' results so far, or'ed.
    int Result() const { return result_; }

private:
    struct Waiting {
        std::unique_ptr<OutputFile> file;
        Report report;
        bool placed = false;
        std::string reason;
    };

    size_t capacity_;
    std::vector<Waiting> waiting_;
    WorkerPool syncers_;
    int result_ = 0;
};
