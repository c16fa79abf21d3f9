// kavgif extract FILE PAGE OUT: the page's LZW bytes as the driver hands
// them to a host, without the sub-block framing, written to OUT.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "commands.h"
#include "hostdoc.h"

namespace {

// A page number in decimal, nothing after it; 0 when it is none.
int32_t ParsePageNumber(const char *text) {
    char *end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 1 || value > 0x7FFFFFFF) return 0;
    return static_cast<int32_t>(value);
}

// The host's own file: written with the C library, not through the driver.
bool WriteFile(const char *out, const std::vector<uint8_t> &data) {
    FILE *f = std::fopen(out, "wb");
    if (!f) return false;
    const bool written = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
    return std::fclose(f) == 0 && written;
}

}  // namespace

int CommandExtract(const LoadedDriver &driver, int, char **argv) {
    const char *file = argv[0];
    const char *out = argv[2];
    const int32_t pageNumber = ParsePageNumber(argv[1]);
    if (pageNumber == 0) {
        std::fprintf(stderr, "kavgif: %s is not a page number (1, 2, ...)\n", argv[1]);
        return 2;
    }
    HostDocument doc(driver);
    int rc = doc.Open(file, OpenExistingForReading);
    if (rc != 0) return ReportFailure(file, "cannot open", rc);
    if (pageNumber > doc.PageCount()) {
        std::fprintf(stderr, "kavgif: %s: has %d page(s), no page %d\n", file, doc.PageCount(), pageNumber);
        return 1;
    }
    HostPage page(doc, pageNumber, 0);
    if (page.Opened() != 0) return ReportFailure(file, "cannot open the page", page.Opened());
    std::vector<uint8_t> data;
    rc = page.ReadAll(data);
    if (rc != 0) return ReportFailure(file, "cannot read the page", rc);
    if (!WriteFile(out, data)) {
        std::fprintf(stderr, "kavgif: %s: cannot write the file\n", out);
        return 1;
    }
    std::printf("%s: page %d: %zu bytes of LZW data written to %s\n", file, pageNumber, data.size(), out);
    return 0;
}
