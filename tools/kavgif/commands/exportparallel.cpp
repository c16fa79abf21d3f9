// export all with -j: pages read in order, encoded on workers, written
// and reported in order.
#include <algorithm>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "abi/errors.h"
#include "abi/hosttags.h"
#include "commands/exportpages.h"
#include "files/hostfiles.h"
#include "files/partfile.h"
#include "host/errortext.h"
#include "host/gifpages.h"
#include "os/showntext.h"
#include "os/workerpool.h"

namespace exporting {
namespace {

// A page of a parallel export: read whole on the reading thread, decoded
// and compressed into memory on a worker, written out on the reading
// thread in page order. The driver's document and its I/O tables are the
// reading thread's alone; a worker touches nothing but its own page's bytes.
struct PageJob {
    PagePicture info;
    std::string out;
    std::string leaf;
    std::vector<uint8_t> lzw;  // let go once decoded
    std::vector<uint8_t> png;
    bool encoded = false;
    std::string reason;  // why the PNG could not be made
    LzwStatus status = LzwStatus::Ok;
    uint64_t decoded = 0;
    size_t ticket = 0;

    uint64_t Pixels() const { return info.Pixels(); }
};

class MemorySink : public PngSink {
public:
    explicit MemorySink(std::vector<uint8_t> &bytes) : bytes_(bytes) {}
    bool Put(const uint8_t *data, size_t size, std::string &) override {
        bytes_.insert(bytes_.end(), data, data + size);
        return true;
    }

private:
    std::vector<uint8_t> &bytes_;
};

void EncodeJob(PageJob &job, int level) noexcept {
    try {
        MemorySink sink(job.png);
        PageEncoder encoder(job.info, sink, level, nullptr);
        job.encoded = encoder.Begin(job.reason) && encoder.Feed(job.lzw.data(), job.lzw.size(), job.reason) &&
                      encoder.Finish(job.reason);
        job.status = encoder.Status();
        job.decoded = encoder.PixelsDecoded();
    } catch (const std::bad_alloc &) {
        job.encoded = false;
        job.reason = "out of memory";
    }
    if (!job.encoded) std::vector<uint8_t>().swap(job.png);
    std::vector<uint8_t>().swap(job.lzw);
}

// The page's PNG to its file, put in place with the batch's others, and
// what is said of it, as ExportPage says it.
int WriteJob(const char *in, PageJob &job, const HeldFolder &folder, OutputBatch &batch) {
    if (!job.encoded) return Speak(&batch), WriteFailed(job.out, job.reason);
    std::unique_ptr<OutputFile> file = MakePageFile(job.out, &folder, job.leaf, &batch);
    if (!file) return 1;
    std::string reason;
    const bool written = file->Write(job.png, reason);
    std::vector<uint8_t>().swap(job.png);
    if (!written) return Speak(&batch), WriteFailed(job.out, reason);
    return PlacePageFile(std::move(file), in, WrittenOf(job.info, job.status, job.decoded), job.out, &batch);
}

unsigned SyncThreads(unsigned jobs) { return jobs > 1 ? std::min(jobs, MaxSyncThreads) : 0; }

}  // namespace

// Every page to DIR with `jobs` pages in flight at most, and no more of
// them than the pixel budget holds together: read in order, encoded on
// `jobs` workers, written and reported in order, so that the files and
// messages are those of one page after the other. Each page must fit the
// budget alone (CheckBudget).
int ExportAllPages(const HostDocument &doc, const char *in, const char *out, int32_t pages, const HeldFolder &folder,
                   const ExportOptions &options, unsigned jobs) {
    // Declared before the pool: its threads are joined before the pages
    // they work on go.
    std::deque<std::unique_ptr<PageJob>> pending;
    WorkerPool pool(jobs);
    OutputBatch batch(BatchFiles, SyncThreads(jobs));
    int result = 0;
    uint64_t inFlight = 0;  // the pixels of the pages pending
    bool stays = true;
    const auto writeOldest = [&] {
        PageJob &job = *pending.front();
        pool.Wait(job.ticket);
        if (stays && !FolderStays(folder, out, job.info.number, &batch)) {
            stays = false;
            result |= 1;
        }
        if (stays) result |= WriteJob(in, job, folder, batch);
        inFlight -= job.Pixels();
        pending.pop_front();
    };
    const auto writeAll = [&] {
        while (!pending.empty()) writeOldest();
        batch.Flush();
    };
    const int level = options.level;
    for (int32_t k = 1; k <= pages && stays; ++k) {
        while (!pending.empty() && (pending.size() >= jobs || pool.Done(pending.front()->ticket))) writeOldest();
        auto job = std::make_unique<PageJob>();
        job->out = PageFileName(folder, k);
        job->leaf = PageLeaf(k);
        {
            HostPage page(doc, k, 0);
            if (ReadPagePicture(page, in, k, options, job->info, writeAll) != 0) {
                result |= 1;
                continue;
            }
            // A page the budget holds alone waits until enough of those in
            // flight are done, before its bytes are read.
            while (!pending.empty() && inFlight + job->Pixels() > options.budget.Limit()) writeOldest();
            const int rc = page.ReadAll(job->lzw);
            if (rc != 0) {
                writeAll();
                result |= ReportFailure(in, "cannot read a page", rc, page.FileNote());
                continue;
            }
        }
        PageJob *raw = job.get();
        inFlight += raw->Pixels();
        pending.push_back(std::move(job));
        raw->ticket = pool.Submit([raw, level] { EncodeJob(*raw, level); });
    }
    writeAll();
    if (stays && !FolderStays(folder, out, pages + 1, nullptr)) result |= 1;
    return result | batch.Result();
}

}  // namespace exporting
