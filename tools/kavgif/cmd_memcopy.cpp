// kavgif memcopy IN OUT: kavgif copy with both documents in memory. The
// bytes of IN are put in the memory I/O library as "mem:source.gif", the
// driver copies that to "mem:copy.gif" through its "mem:" route, and the
// bytes of the copy are taken out into OUT.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "commands.h"
#include "hostdoc.h"
#include "memio/vedorod_ext.h"

namespace {

char sourceName[] = "mem:source.gif";
char copyName[] = "mem:copy.gif";
constexpr const char16_t *SourceName = u"mem:source.gif";
constexpr const char16_t *CopyName = u"mem:copy.gif";

bool ReadFile(const char *path, std::vector<uint8_t> &bytes) {
    FILE *f = std::fopen(path, "rb");
    if (!f) return false;
    uint8_t buffer[64 * 1024];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool WriteFile(const char *path, const std::vector<uint8_t> &bytes) {
    FILE *f = std::fopen(path, "wb");
    if (!f) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return (std::fclose(f) == 0) && written;
}

// The bytes the library holds under name; false when it holds none.
bool TakeBytes(const char16_t *name, std::vector<uint8_t> &bytes) {
    const int32_t size = VedorodGet(name, nullptr, 0);
    if (size < 0) return false;
    bytes.resize(static_cast<size_t>(size));
    return VedorodGet(name, bytes.data(), static_cast<uint32_t>(bytes.size())) == size;
}

}  // namespace

int CommandMemCopy(const LoadedDriver &driver, int, char **argv) {
    const char *in = argv[0];
    const char *out = argv[1];
    std::vector<uint8_t> source;
    if (!ReadFile(in, source)) {
        std::fprintf(stderr, "kavgif: %s: cannot read: %s\n", in, std::strerror(errno));
        return 1;
    }
    const int32_t put = VedorodPut(SourceName, source.data(), static_cast<uint32_t>(source.size()));
    if (put != 0) return ReportFailure(sourceName, "cannot put the bytes in memory", put);
    char *names[] = {sourceName, copyName};
    const int rc = CommandCopy(driver, 2, names);
    if (rc != 0) return rc;
    std::vector<uint8_t> copy;
    if (!TakeBytes(CopyName, copy)) {
        std::fprintf(stderr, "kavgif: %s: the driver left nothing in memory\n", copyName);
        return 1;
    }
    if (!WriteFile(out, copy)) {
        std::fprintf(stderr, "kavgif: %s: cannot write: %s\n", out, std::strerror(errno));
        return 1;
    }
    std::printf("%s: %zu bytes put in %s, %zu bytes taken from %s to %s\n", in, source.size(), sourceName,
                copy.size(), copyName, out);
    return 0;
}
