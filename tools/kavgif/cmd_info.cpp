// kavgif info FILE: what the driver reports of a GIF file, learnt the way a
// host learns it: a document made, its tags set, opened, asked, closed.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "errors.h"
#include "hostdoc.h"
#include "host/hosttags.h"

namespace {

// The lines `info` prints after the file name, in order.
struct InfoReport {
    std::vector<std::pair<std::string, std::string>> lines;
    void Add(const char *label, const std::string &value) { lines.emplace_back(label, value); }
};

// One part of the report, read from the open document: 0 or the driver's
// (or the host's) negative code.
using InfoStep = int (*)(const LoadedDriver &driver, GifDocument *doc, InfoReport &report);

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

constexpr InfoStep InfoSteps[] = {ReadPageCount, ReadPageTags};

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

int CommandInfo(const LoadedDriver &driver, int, char **argv) {
    const char *file = argv[0];
    GifDocument *doc = nullptr;
    const int rc = driver.Entry<NewProc>(SlotNew)(&doc);
    if (rc != 0) return Fail(file, "cannot make a document", rc);
    InfoReport report;
    const int exitCode = Describe(driver, doc, file, report);
    driver.Entry<DocProc>(SlotDocClose)(doc);
    driver.Entry<DocProc>(SlotFree)(doc);
    if (exitCode != 0) return exitCode;
    std::printf("%s\n", file);
    for (const auto &line : report.lines) std::printf("  %s: %s\n", line.first.c_str(), line.second.c_str());
    return 0;
}
