#include "host/hostdoc.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "abi/errors.h"
#include "host/errortext.h"
#include "files/hostfiles.h"
#include "loader/hostimports.h"
#include "io/memorytable.h"
#include "pagetags/pagetags.h"
#include "output/outputfile.h"

#include "abi/hosttags.h"

namespace {

constexpr int32_t ReadChunk = 64 * 1024;

// A setting of the command line, made before any document exists.
std::atomic<bool> useFileTable{true};

// Names the file in tag 4104 as UTF-16 marked Unicode, its NUL counted,
// and sets the open flags; 0 or a negative code. UTF-16 reaches the
// driver's wide table as it is, where narrow text would pass through the
// code page and lose what it lacks.
int SetOpenTags(TagList *tags, const char *file, int32_t openFlags) {
    Tag *name = TagListFind(tags, TagFileName);
    Tag *flags = TagListFind(tags, TagOpenFlags);
    if (!name || !flags) return KavErrTagMissing;
    const std::u16string wide = WideName(file);
    const int count = static_cast<int>(wide.size() + 1);
    uint32_t tagFlags = 0;
    int rc = TagGetFlags(name, &tagFlags);
    if (rc == 0) rc = TagSetCount(name, count);
    if (rc == 0) rc = TagSetValues(name, 0, TagTypeUnicode, count, wide.c_str());
    if (rc == 0) rc = TagSetFlags(name, tagFlags | TagFlagUnicode);
    if (rc == 0) rc = TagSetValue(flags, openFlags);
    return rc;
}

}  // namespace

void UseFileTable(bool use) { useFileTable = use; }

HostDocument::HostDocument(const LoadedDriver &driver) : driver(driver) {
    made_ = driver.Entry<NewProc>(SlotNew)(&doc_);
    if (made_ != 0) doc_ = nullptr;
}

HostDocument::~HostDocument() {
    if (doc_) driver.Entry<DocProc>(SlotFree)(doc_);  // closes first
}

int HostDocument::Open(const char *file, int32_t openFlags) {
    if (!doc_) return made_;
    const char *name = DriverFileName(file, openFlags != OpenExistingForReading);
    // What the table noted of an earlier session on the file is not this one's.
    fileName_ = IsLocalFileName(name) ? WideName(name) : std::u16string();
    if (!fileName_.empty()) files_.Forget(fileName_.c_str());
    files_.UseOwnFiles(useFileTable);
    int installed = files_.Install(driver, doc_);
    if (installed != 0) return installed;
    LoadMemoryLibraryFor(name);
    if (IsMemoryName(name)) {
        if (std::strcmp(name, StandardInputName) == 0) {
            std::string reason;
            const std::vector<uint8_t> *input = StandardInputBytes(reason);
            if (!input) {
                std::fprintf(stderr, "kavgif: cannot read standard input: %s\n", reason.c_str());
                return KavErrRead;
            }
            memory_.ServeInput(input);
        }
        const int rc = memory_.Install(driver, doc_);
        if (rc != 0) return rc;
    }
    if (keepHead_) {
        installed = head_.Install(driver, doc_);
        if (installed != 0) return installed;
    }
    TagList *tags = Tags();
    // Every document the tool opens, read or written, carries the GIF's own
    // details (positions, graphic control, loop count, comment), and asks
    // why a network open failed: the failure itself says it, kept for the
    // message, and the name is never opened again to find out.
    // It also takes every image of the stream as a page, and the colour
    // tables as the file has them; a copy asks for every block as well.
    int rc = SetLongTag(tags, TagReportGifDetails, 1);
    if (rc == 0) rc = SetLongTag(tags, TagWholeStream, 1);
    if (rc == 0) rc = SetLongTag(tags, TagKeepTables, 1);
    if (rc == 0 && carryBlocks_) rc = SetLongTag(tags, TagCarryBlocks, 1);
    if (rc == 0) rc = SetLongTag(tags, TagNetworkFailure, 0);
    if (rc == 0) rc = SetOpenTags(tags, name, openFlags);
    if (rc != 0) return rc;
    rc = SessionCode(driver.Entry<DocProc>(SlotDocOpen)(doc_));
    NoteNetworkFailure(file, rc < 0 ? TagValueOr(tags, TagNetworkFailure, 0) : 0);
    return rc;
}

int HostDocument::OpenForReading(const char *file) {
    if (!doc_) return made_;
    const int rc = SetLongTag(Tags(), TagKeepWholeImages, 1);
    return rc != 0 ? rc : Open(file, OpenExistingForReading);
}

TagList *HostDocument::Tags() const {
    return doc_ ? reinterpret_cast<TagList *>(driver.Entry<DocTagsProc>(SlotDocTags)(doc_)) : nullptr;
}

StreamReport HostDocument::Stream() const {
    StreamReport r;
    if (!doc_) return r;
    TagList *tags = Tags();
    r.images = TagValueOr(tags, TagImagesInStream, 0);
    r.wholeImagesEnd = TagValueOr(tags, TagWholeImagesEnd, -1);
    r.streamBreak = TagValueOr(tags, TagStreamBreak, -1);
    return r;
}

int NoteStream(const HostDocument &doc, const char *file) { return NoteStream(doc.Stream(), doc.PageCount(), file); }

int HostDocument::Close() { return doc_ ? SessionCode(driver.Entry<DocProc>(SlotDocClose)(doc_)) : made_; }

int HostDocument::SessionCode(int code) const {
    return fileName_.empty() ? code : files_.SessionCode(fileName_.c_str(), code);
}

void HostDocument::Serve(OutputFile &file) { file.ServeIn(files_, memory_); }

FileTableNote HostDocument::FileNote() const {
    return fileName_.empty() ? FileTableNote() : files_.NoteOf(fileName_.c_str());
}

int HostDocument::PageCount() const { return driver.Entry<DocProc>(SlotDocPageCount)(doc_); }
int HostDocument::LastError() const { return driver.Entry<DocProc>(SlotError)(doc_); }

HostPage::HostPage(const HostDocument &doc, int32_t pageNumber, int32_t mode) : doc_(doc) {
    opened_ = doc.driver.Entry<PageOpenProc>(SlotPageOpen)(doc.Doc(), &page_, pageNumber, mode);
    if (opened_ == 0) return;
    page_ = nullptr;
    if (opened_ == -1) opened_ = doc.LastError();  // a file access failed
    opened_ = doc.SessionCode(opened_);
}

HostPage::~HostPage() { Close(); }

void HostPage::Reset() const {
    if (page_) doc_.driver.Entry<PageProc>(SlotPageReset)(page_);
}

int HostPage::Close() {
    if (!page_) return 0;
    const int rc = doc_.driver.Entry<PageProc>(SlotPageClose)(page_);
    page_ = nullptr;
    return doc_.SessionCode(rc);
}

TagList *HostPage::Tags() const {
    return reinterpret_cast<TagList *>(doc_.driver.Entry<PageTagsProc>(SlotPageTags)(page_));
}

int HostPage::ReadSome(uint8_t *data, int32_t count, size_t &got) const {
    got = 0;
    const int rc = doc_.driver.Entry<PageReadProc>(SlotPageRead)(page_, data, count);
    if (rc >= 0) {
        got = static_cast<size_t>(rc);
        return 0;
    }
    // The end of the page's data is the one failure that ends a read.
    const int code = doc_.LastError();
    return code == KavErrPageEnd ? 0 : doc_.SessionCode(code);
}

int HostPage::ReadAll(std::vector<uint8_t> &data) const {
    for (;;) {
        const size_t at = data.size();
        data.resize(at + ReadChunk);
        size_t got = 0;
        const int rc = ReadSome(data.data() + at, ReadChunk, got);
        data.resize(at + got);
        if (rc != 0 || got == 0) return rc;
    }
}

int HostPage::Write(const uint8_t *data, size_t count) const {
    const int rc = doc_.driver.Entry<PageWriteProc>(SlotPageWrite)(page_, data, static_cast<uint32_t>(count));
    return doc_.SessionCode(rc == -1 ? doc_.LastError() : std::min(rc, 0));
}

int HostPage::Write(const std::vector<uint8_t> &data) const { return Write(data.data(), data.size()); }

int32_t ParsePageNumber(const char *text) {
    char *end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 1 || value > 0x7FFFFFFF) return 0;
    return static_cast<int32_t>(value);
}

int SetLongTag(TagList *tags, int number, int32_t value) { return SetOrAddTagValue(tags, number, value); }

int32_t TagValueOr(TagList *tags, int number, int32_t fallback) {
    return OptionalTagValue(tags, number).value_or(fallback);
}

std::optional<int32_t> OptionalTagValue(TagList *tags, int number) { return FindTagValue(tags, number); }
