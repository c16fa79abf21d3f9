// kavgif info FILE: what the driver reports of a GIF file, learnt the way a
// host learns it: a document made, its tags set, opened, asked, closed.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "abi/errors.h"
#include "abi/hosttags.h"
#include "abi/iotable.h"
#include "commands.h"
#include "errors.h"
#include "hostdoc.h"
#include "platform/platform.h"

namespace {

// The lines `info` prints after the file name, in order.
struct InfoReport {
    const char *file = nullptr;
    const char16_t *base = nullptr;  // the base location of a relative name, or null
    std::vector<std::pair<std::string, std::string>> lines;
    void Add(const char *label, const std::string &value) { lines.emplace_back(label, value); }
};

// One part of the report, read from the open document: 0 or the driver's
// (or the host's) negative code.
using InfoStep = int (*)(const LoadedDriver &driver, GifDocument *doc, InfoReport &report);

using GetIoProc = int(KAV_CALL *)(GifDocument *, IoFunctionTable *);

// The version and logical screen are in no tag, so the host reads the 13
// header bytes itself, through the document's own file operations (which
// reach URLs and "mem:" names as the document does).
int ReadHeader(const LoadedDriver &driver, GifDocument *doc, InfoReport &report) {
    IoFunctionTable io;
    driver.Entry<GetIoProc>(SlotGetIOFnsW)(doc, &io);
    const size_t length = std::strlen(report.file) + 1;
    std::vector<char16_t> name(platform::NarrowToWide(report.file, length, nullptr, 0));
    if (name.empty() || platform::NarrowToWide(report.file, length, name.data(), name.size()) != name.size())
        return 0;
    if (!IoTableIsWide(io)) return 0;  // the driver's own tables are wide
    const IoHandle handle = io.open(name.data(), GifFileFormat, 0, report.base, 0);
    if (handle <= 0) return 0;  // the document itself is open: leave the screen out
    uint8_t h[13] = {};
    const int32_t got = io.read(handle, h, sizeof h);
    io.close(handle);
    if (got != static_cast<int32_t>(sizeof h)) return 0;
    const int width = h[6] | (h[7] << 8);
    const int height = h[8] | (h[9] << 8);
    std::string table = "no global colour table";
    if (h[10] & 0x80) table = "global colour table " + std::to_string(2 << (h[10] & 7)) + " entries";
    report.Add("version", std::string(reinterpret_cast<const char *>(h), 6));
    report.Add("screen", std::to_string(width) + " x " + std::to_string(height) + ", " + table +
                             ", colour resolution " + std::to_string(((h[10] >> 4) & 7) + 1) +
                             " bits, background " + std::to_string(h[11]) + ", aspect " +
                             std::to_string(h[12]));
    return 0;
}

int ReadPageCount(const LoadedDriver &driver, GifDocument *doc, InfoReport &report) {
    const int count = driver.Entry<DocProc>(SlotDocPageCount)(doc);
    if (count < 0) return count;
    report.Add("pages", std::to_string(count));
    return 0;
}

// Every page opened for reading and its tags on one line.
int ReadPageTags(const LoadedDriver &driver, GifDocument *doc, InfoReport &report) {
    const int count = driver.Entry<DocProc>(SlotDocPageCount)(doc);
    for (int k = 1; k <= count; ++k) {
        GifPage *page = nullptr;
        int rc = driver.Entry<PageOpenProc>(SlotPageOpen)(doc, &page, k, 0);
        if (rc == -1) rc = driver.Entry<DocProc>(SlotError)(doc);
        if (rc != 0) return rc;
        auto *tags = reinterpret_cast<TagList *>(driver.Entry<PageTagsProc>(SlotPageTags)(page));
        report.Add(("page " + std::to_string(k)).c_str(), PageTagSummary(tags));
        driver.Entry<PageProc>(SlotPageClose)(page);
    }
    return 0;
}

constexpr InfoStep InfoSteps[] = {ReadHeader, ReadPageCount, ReadPageTags};

// `base` must stay valid until the document is closed: where the tag holds
// its address the driver reads the text itself.
int SetBaseLocation(TagList *tags, const char16_t *base) {
    Tag *tag = TagListFind(tags, TagBaseLocation);
    if (!tag) return KavErrTagMissing;
    if constexpr (BaseLocationIsAddress) {
        return TagSetValue(tag, static_cast<int32_t>(reinterpret_cast<uintptr_t>(base)));
    } else {
        const size_t units = std::char_traits<char16_t>::length(base) + 1;
        std::vector<char> narrow(platform::WideToNarrow(base, units, nullptr, 0));
        if (narrow.empty()) return KavErrInvalidParameter;
        platform::WideToNarrow(base, units, narrow.data(), narrow.size());
        const int count = static_cast<int>(narrow.size());
        const int rc = TagSetCount(tag, count);
        return rc != 0 ? rc : TagSetValues(tag, 0, TagTypeAscii, count, narrow.data());
    }
}

// Prints why the file cannot be described; 1, the exit code.
int Fail(const char *file, const char *what, int code) {
    std::fprintf(stderr, "kavgif: %s: %s: error %d: %s\n", file, what, code, DriverErrorMeaning(code));
    return 1;
}

// Opens the document on the file and fills the report; 0 or 1 after the
// reason was printed.
int Describe(const LoadedDriver &driver, GifDocument *doc, const char *file, InfoReport &report) {
    auto *tags = reinterpret_cast<TagList *>(driver.Entry<DocTagsProc>(SlotDocTags)(doc));
    int rc = SetOpenTags(tags, file, OpenExistingForReading);
    if (rc == 0 && report.base) rc = SetBaseLocation(tags, report.base);
    if (rc != 0) return Fail(file, "cannot set the document tags", rc);
    rc = driver.Entry<DocProc>(SlotDocOpen)(doc);
    if (rc != 0) return Fail(file, "cannot open", rc);
    for (InfoStep step : InfoSteps) {
        rc = step(driver, doc, report);
        if (rc != 0) return Fail(file, "cannot read", rc);
    }
    return 0;
}

}  // namespace

int CommandInfo(const LoadedDriver &driver, int argc, char **argv) {
    // kavgif info [--base URL] FILE
    const bool hasBase = argc == 3 && std::strcmp(argv[0], "--base") == 0;
    if (argc != 1 && !hasBase) {
        std::fprintf(stderr, "usage: kavgif info [--base URL] FILE\n");
        return 2;
    }
    const char *file = argv[argc - 1];
    std::u16string base;
    if (hasBase) {
        const size_t length = std::strlen(argv[1]);
        base.resize(platform::NarrowToWide(argv[1], length, nullptr, 0));
        if (length > 0) platform::NarrowToWide(argv[1], length, &base[0], base.size());
    }
    GifDocument *doc = nullptr;
    const int rc = driver.Entry<NewProc>(SlotNew)(&doc);
    if (rc != 0) return Fail(file, "cannot make a document", rc);
    InfoReport report;
    report.file = file;
    if (hasBase) report.base = base.c_str();
    const int exitCode = Describe(driver, doc, file, report);
    driver.Entry<DocProc>(SlotDocClose)(doc);
    driver.Entry<DocProc>(SlotFree)(doc);
    if (exitCode != 0) return exitCode;
    std::printf("%s\n", file);
    for (const auto &line : report.lines) std::printf("  %s: %s\n", line.first.c_str(), line.second.c_str());
    return 0;
}
