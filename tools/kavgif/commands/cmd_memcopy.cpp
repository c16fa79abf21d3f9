// kavgif memcopy IN OUT: kavgif copy with both documents in memory. The
// bytes of IN are put in the memory I/O library as "mem:source.gif", the
// driver copies that to "mem:copy.gif" through its "mem:" route, and the
// bytes of the copy are taken out into OUT.
#include <cstdio>
#include <vector>

#include "commands/commands.h"
#include "host/errortext.h"
#include "host/hostdoc.h"
#include "files/hostfiles.h"
#include "output/outputfile.h"
#include "os/showntext.h"
#include "memio/vedorod_ext.h"

namespace {

constexpr const char *SourceName = "mem:source.gif";
constexpr const char *CopyName = "mem:copy.gif";
constexpr const char16_t *SourceNameW = u"mem:source.gif";
constexpr const char16_t *CopyNameW = u"mem:copy.gif";

// The bytes the library holds under name; false when it holds none.
bool TakeBytes(const char16_t *name, std::vector<uint8_t> &bytes) {
    const int32_t size = VedorodGet(name, nullptr, 0);
    if (size < 0) return false;
    bytes.resize(static_cast<size_t>(size));
    return VedorodGet(name, bytes.data(), static_cast<uint32_t>(bytes.size())) == size;
}

}  // namespace

int CommandMemCopy(const LoadedDriver &driver, const Arguments &args) {
    const char *in = args.operands[0];
    const char *out = args.operands[1];
    FILE *report = ReportStream(out);
    std::vector<uint8_t> source;
    std::string reason;
    if (!ReadWholeFile(in, source, reason)) {
        std::fprintf(stderr, "kavgif: %s: cannot read: %s\n", ShownName(in).c_str(), reason.c_str());
        return 1;
    }
    const int32_t put = VedorodPut(SourceNameW, source.data(), static_cast<uint32_t>(source.size()));
    if (put != 0) return ReportFailure(SourceName, "cannot put the bytes in memory", put, FileTableNote());
    // The library holds its own copy: the tool's goes, and the library's goes
    // once the copy is made, so that no more than two files' bytes are held.
    const size_t sourceSize = source.size();
    std::vector<uint8_t>().swap(source);
    // Done is said once the copy is in OUT, not when it is in memory. The
    // messages name IN: the objects in memory are the tool's own business.
    const int rc = CopyDocument(driver, in, CopyName, nullptr, SourceName);
    if (rc != 0) return rc;
    if (const IoFunctionTable *memory = RIOGetIOFuncsW()) memory->remove(SourceNameW, 0);
    std::vector<uint8_t> copy;
    if (!TakeBytes(CopyNameW, copy)) {
        std::fprintf(stderr, "kavgif: %s: the driver left no copy in memory\n", ShownName(in).c_str());
        return 1;
    }
    if (!WriteWholeFile(out, copy, reason)) {
        std::fprintf(stderr, "kavgif: %s: cannot write: %s\n", ShownName(out).c_str(), reason.c_str());
        return 1;
    }
    std::fprintf(report, "%s: %zu bytes copied in memory, %zu bytes written to %s\n", ShownName(in).c_str(), sourceSize,
                 copy.size(), ShownName(out).c_str());
    return 0;
}
