#include "output/outputbatch.h"

#include <utility>

OutputBatch::OutputBatch(size_t capacity, unsigned threads) : capacity_(capacity < 1 ? 1 : capacity), syncers_(threads) {
    waiting_.reserve(capacity_);
}

void OutputBatch::Add(std::unique_ptr<OutputFile> file, Report report) {
    if (!file->OnDisk()) {
        Flush();
        std::string reason;
        const bool placed = file->Commit(reason);
        result_ |= report(placed, reason);
        return;
    }
    file->StartSync();
    waiting_.push_back(Waiting{std::move(file), std::move(report), false, {}});
    if (waiting_.size() >= capacity_) Flush();
}

void OutputBatch::Flush() {
    if (waiting_.empty()) return;
    std::vector<Waiting> files;
    files.swap(waiting_);
    waiting_.reserve(capacity_);
    // Every file's data on the disk before any name changes.
    std::vector<size_t> tickets;
    tickets.reserve(files.size());
    const auto waitAll = [&] {
        for (size_t ticket : tickets) syncers_.Wait(ticket);
    };
    try {
        for (Waiting &w : files) {
            Waiting *each = &w;
            tickets.push_back(syncers_.Submit([each] { each->placed = each->file->Sync(each->reason); }));
        }
    } catch (...) {
        waitAll();  // no thread may still sync a file that goes
        throw;
    }
    waitAll();
    for (Waiting &w : files) {
        if (w.placed) w.placed = w.file->Place(w.reason);
    }
    // One sync for each folder the files went to; a file whose folder
    // could not be synced is in place, but failed.
    std::vector<bool> done(files.size(), false);
    for (size_t k = 0; k < files.size(); ++k) {
        if (!files[k].placed || done[k]) continue;
        std::string reason;
        const bool synced = files[k].file->SyncFolder(reason);
        for (size_t j = k; j < files.size(); ++j) {
            if (!files[j].placed || done[j] || (j != k && !files[j].file->SameFolder(*files[k].file))) continue;
            done[j] = true;
            if (!synced) {
                files[j].placed = false;
                files[j].reason = reason;
            }
        }
    }
    // A file that failed is gone before it is reported.
    for (Waiting &w : files) {
        if (!w.placed) w.file.reset();
    }
    for (Waiting &w : files) result_ |= w.report(w.placed, w.reason);
}
