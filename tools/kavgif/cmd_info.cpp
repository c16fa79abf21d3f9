// kavgif info FILE: what the driver reports of a GIF file, learnt the way a
// host learns it: a document made, its tags set, opened, asked, closed.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "errors.h"
#include "host/hosttags.h"

namespace {

using NewProc = int(KAV_CALL *)(GifDocument **);
using DocProc = int(KAV_CALL *)(GifDocument *);
using DocTagsProc = KavAddrResult(KAV_CALL *)(GifDocument *);

constexpr int OpenForReadingOnly = 0;  // mode 0 without OpenFlagCreate: never create the file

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

constexpr InfoStep InfoSteps[] = {ReadPageCount};

// Names the file in tag 4104 (narrow text, its NUL counted) and asks for a
// plain read-only open.
int SetOpenTags(TagList *tags, const char *file) {
    Tag *name = TagListFind(tags, 4104);
    Tag *flags = TagListFind(tags, 2314);
    if (!name || !flags) return KavErrTagMissing;
    const int count = static_cast<int>(std::strlen(file) + 1);
    int rc = TagSetCount(name, count);
    if (rc == 0) rc = TagSetValues(name, 0, TagTypeAscii, count, file);
    if (rc == 0) rc = TagSetValue(flags, OpenForReadingOnly);
    return rc;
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
    int rc = SetOpenTags(tags, file);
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
