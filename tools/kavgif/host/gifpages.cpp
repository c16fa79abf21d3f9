#include "host/gifpages.h"

#include <cstdio>
#include <string>
#include <utility>

#include "abi/errors.h"
#include "abi/hosttags.h"
#include "host/errortext.h"
#include "host/hostdoc.h"
#include "io/memorytable.h"
#include "output/outputfile.h"
#include "os/showntext.h"

namespace {

// An Ascii tag's text without its NUL into `text`, none when the list has
// no such tag or it no values. 0, or the host's code.
int ReadTextTag(TagList *tags, int number, std::optional<std::string> &text) {
    text.reset();
    Tag *tag = TagListFind(tags, number);
    int32_t count = 0;
    if (!tag || TagGetCount(tag, &count) != 0 || count <= 0) return 0;
    std::string value(static_cast<size_t>(count), '\0');
    const int rc = TagGetValues(tag, 0, TagTypeAscii, count, &value[0]);
    if (rc != 0) return rc;
    while (!value.empty() && value.back() == '\0') value.pop_back();
    text = std::move(value);
    return 0;
}

// A tag's values of `type` (Ascii bytes or Short values), none when the
// list has no such tag. 0, or the host's code.
template <typename T>
int ReadValuesTag(TagList *tags, int number, int type, std::optional<std::vector<T>> &values) {
    values.reset();
    Tag *tag = TagListFind(tags, number);
    int32_t count = 0;
    if (!tag) return 0;
    int rc = TagGetCount(tag, &count);
    if (rc != 0) return rc;
    std::vector<T> v(static_cast<size_t>(count > 0 ? count : 0));
    if (count > 0) rc = TagGetValues(tag, 0, type, count, v.data());
    if (rc == 0) values = std::move(v);
    return rc;
}

// Sets `count` values of `type` in the tag, adding it to the list first
// when it has none. 0, or the host's code.
int SetTagValues(TagList *tags, int number, int type, int count, const void *values) {
    Tag *tag = TagListFind(tags, number);
    if (!tag) {
        tag = TagNew(number, type, 0);
        if (!tag) return KavErrNoMemory;
        const int rc = TagListAdd(tags, tag);
        if (rc != 0) return rc;
    }
    const int rc = TagSetCount(tag, count);
    return rc != 0 || count == 0 ? rc : TagSetValues(tag, 0, type, count, values);
}

template <typename T>
int SetValuesTag(TagList *tags, int number, int type, const std::vector<T> &values) {
    return SetTagValues(tags, number, type, static_cast<int>(values.size()), values.data());
}

int SetOptionalLong(TagList *tags, int number, const std::optional<int32_t> &value) {
    return value ? SetLongTag(tags, number, *value) : 0;
}

int SetTextTag(TagList *tags, int number, const std::string &text) {
    return SetTagValues(tags, number, TagTypeAscii, static_cast<int>(text.size() + 1), text.c_str());
}

// What of the page a GIF cannot hold: a size or place past 16 bits, or a
// far edge past the 65535 pixels of the logical screen, which must reach
// every page's; empty for none.
std::string UnwritableReason(size_t number, const PageContent &p) {
    const std::string page = "page " + std::to_string(number);
    const struct {
        const char *name;
        int32_t value;
    } fields[] = {{"width", p.width}, {"height", p.height}, {"left", p.left}, {"top", p.top}};
    for (const auto &f : fields) {
        if (f.value < 0 || f.value > 65535) {
            return page + "'s " + f.name + " is " + std::to_string(f.value) + ", where a GIF holds 0 to 65535";
        }
    }
    const struct {
        char axis;
        const char *offset;
        const char *size;
        const char *spans;
        int32_t start, extent;
    } edges[] = {{'x', "left", "width", "wide", p.left, p.width}, {'y', "top", "height", "high", p.top, p.height}};
    for (const auto &e : edges) {
        const int64_t reach = int64_t{e.start} + e.extent;
        if (reach <= 65535) continue;
        return page + " reaches " + e.axis + " = " + std::to_string(reach) + " (" + e.offset + " " +
               std::to_string(e.start) + " + " + e.size + " " + std::to_string(e.extent) +
               "); a GIF's logical screen, which must hold every page, is at most 65535 pixels " + e.spans;
    }
    return {};
}

}  // namespace

int SetPageTags(TagList *tags, const PageContent &p) {
    const std::pair<int, int32_t> values[] = {{TagBitsPerSample, p.bits},   {TagImageWidth, p.width},
                                              {TagImageLength, p.height},   {TagPhotometric, p.photometric},
                                              {TagXPosition, p.left},       {TagYPosition, p.top}};
    for (const auto &v : values) {
        const int rc = TagSetValue(TagListFind(tags, v.first), v.second);
        if (rc != 0) return rc;
    }
    Tag *map = TagListFind(tags, TagColorMap);
    const int count = static_cast<int>(p.colorMap.size());
    int rc = TagSetCount(map, count);
    if (rc == 0 && count > 0) rc = TagSetValues(map, 0, TagTypeShort, count, p.colorMap.data());
    // The graphic control tags are added only where the page has such a
    // block: any of them makes the driver write one.
    if (rc == 0 && p.transparentIndex) rc = SetLongTag(tags, TagTransparentIndex, *p.transparentIndex);
    if (rc == 0 && p.control) rc = SetLongTag(tags, TagDelay, p.control->delay);
    if (rc == 0 && p.control) rc = SetLongTag(tags, TagDisposal, p.control->disposal);
    if (rc == 0 && p.control) rc = SetLongTag(tags, TagUserInput, p.control->userInput);
    // What a read page gave of the file's own shape goes back as it came.
    if (rc == 0 && p.compression) rc = SetLongTag(tags, TagCompression, p.compression);
    if (rc == 0 && p.gifVersion) rc = TagSetValue(TagListFind(tags, TagGifVersion), p.gifVersion);
    if (rc == 0) rc = SetOptionalLong(tags, TagColorTableEntries, p.tableEntries);
    if (rc == 0) rc = SetOptionalLong(tags, TagLocalColorTable, p.localTable);
    if (rc == 0) rc = SetOptionalLong(tags, TagColorTableSorted, p.tableSorted);
    if (rc == 0) rc = SetOptionalLong(tags, TagLzwCodeSize, p.codeSize);
    if (rc == 0 && p.blocks) rc = SetValuesTag(tags, TagBlocks, TagTypeAscii, *p.blocks);
    if (rc == 0) rc = SetOptionalLong(tags, TagBlocksControlAt, p.blocksControlAt);
    return rc;
}

int ReadPageTags(TagList *tags, PageContent &p) {
    p.bits = TagValueOr(tags, TagBitsPerSample, 0);
    p.width = TagValueOr(tags, TagImageWidth, 0);
    p.height = TagValueOr(tags, TagImageLength, 0);
    p.photometric = TagValueOr(tags, TagPhotometric, 0);
    p.left = TagValueOr(tags, TagXPosition, 0);
    p.top = TagValueOr(tags, TagYPosition, 0);
    p.transparentIndex = OptionalTagValue(tags, TagTransparentIndex);
    const std::optional<int32_t> delay = OptionalTagValue(tags, TagDelay);
    const std::optional<int32_t> disposal = OptionalTagValue(tags, TagDisposal);
    const std::optional<int32_t> userInput = OptionalTagValue(tags, TagUserInput);
    p.control.reset();
    if (delay || disposal || userInput) {
        p.control = GraphicControl{delay.value_or(0), disposal.value_or(0), userInput.value_or(0)};
    }
    p.compression = TagValueOr(tags, TagCompression, 0);
    p.gifVersion = TagValueOr(tags, TagGifVersion, 0);
    p.tableEntries = OptionalTagValue(tags, TagColorTableEntries);
    p.localTable = OptionalTagValue(tags, TagLocalColorTable);
    p.tableSorted = OptionalTagValue(tags, TagColorTableSorted);
    p.codeSize = OptionalTagValue(tags, TagLzwCodeSize);
    p.blocksControlAt = OptionalTagValue(tags, TagBlocksControlAt);
    const int rc = ReadValuesTag(tags, TagBlocks, TagTypeAscii, p.blocks);
    return rc != 0 ? rc : ReadColorMap(tags, p.colorMap);
}

int ReadDocumentDetails(TagList *tags, DocumentDetails &d) {
    d.loopCount = OptionalTagValue(tags, TagLoopCount);
    d.background = TagValueOr(tags, TagBackgroundIndex, 0);
    d.aspect = TagValueOr(tags, TagPixelAspect, 0);
    d.screenWidth = TagValueOr(tags, TagScreenWidth, 0);
    d.screenHeight = TagValueOr(tags, TagScreenHeight, 0);
    d.colorResolution = OptionalTagValue(tags, TagColorResolution);
    d.globalSorted = OptionalTagValue(tags, TagGlobalTableSorted);
    int rc = ReadValuesTag(tags, TagGlobalColorMap, TagTypeShort, d.globalColorMap);
    if (rc == 0) rc = ReadValuesTag(tags, TagTrailingBlocks, TagTypeAscii, d.trailingBlocks);
    return rc != 0 ? rc : ReadTextTag(tags, TagComment, d.comment);
}

int SetDocumentDetails(TagList *tags, const DocumentDetails &d) {
    int rc = SetLongTag(tags, TagBackgroundIndex, d.background);
    if (rc == 0) rc = SetLongTag(tags, TagPixelAspect, d.aspect);
    if (rc == 0 && d.screenWidth > 0) rc = SetLongTag(tags, TagScreenWidth, d.screenWidth);
    if (rc == 0 && d.screenHeight > 0) rc = SetLongTag(tags, TagScreenHeight, d.screenHeight);
    if (rc == 0 && d.loopCount) rc = SetLongTag(tags, TagLoopCount, *d.loopCount);
    if (rc == 0 && d.comment) rc = SetTextTag(tags, TagComment, *d.comment);
    if (rc == 0) rc = SetOptionalLong(tags, TagColorResolution, d.colorResolution);
    if (rc == 0) rc = SetOptionalLong(tags, TagGlobalTableSorted, d.globalSorted);
    if (rc == 0 && d.globalColorMap) rc = SetValuesTag(tags, TagGlobalColorMap, TagTypeShort, *d.globalColorMap);
    if (rc == 0 && d.trailingBlocks) rc = SetValuesTag(tags, TagTrailingBlocks, TagTypeAscii, *d.trailingBlocks);
    return rc;
}

int ReportPageWriteFailure(const char *out, size_t number, const PageContent &p, int code) {
    const std::string reason = code == KavErrNotGif ? UnwritableReason(number, p) : ReadChangeReason(out);
    std::fprintf(stderr, "kavgif: %s: cannot write a page: error %d: %s\n", ShownName(out).c_str(), code,
                 ErrorMessageWithReason(code, reason).c_str());
    return 1;
}

int CreateGifDocument(HostDocument &doc, OutputFile &file, const char *out, const DocumentDetails *details) {
    std::string reason;
    // Where the tool cannot make the file, the driver is not asked to make
    // it by its name: the code the driver gives that failure goes beside the
    // system's reason.
    if (!file.Create(reason)) {
        const int code = file.FailureCode();
        std::fprintf(stderr, "kavgif: %s: cannot create: error %d: %s\n", ShownName(out).c_str(), code,
                     ErrorMessageWithReason(code, reason).c_str());
        return 1;
    }
    // A copy of a file whose blocks were carried carries them on.
    if (details && details->trailingBlocks) doc.CarryBlocks();
    int rc = details ? SetDocumentDetails(doc.Tags(), *details) : 0;
    if (rc == 0) rc = doc.Open(file.Name().c_str(), OpenNewForWriting);
    if (rc == 0) return 0;
    std::fprintf(stderr, "kavgif: %s: cannot create: error %d: %s\n", ShownName(out).c_str(), rc,
                 ErrorMessage(rc, file.Name().c_str()).c_str());
    return 1;
}

int FinishGifDocument(const LoadedDriver &driver, OutputFile &file, const char *out, size_t pageCount) {
    {
        HostDocument doc(driver);
        const int rc = doc.Open(DriverFileName(file.Name().c_str(), true), OpenExistingForReading);
        if (rc != 0) return ReportFailure(out, "the new file does not open", rc);
        if (static_cast<size_t>(doc.PageCount()) != pageCount) {
            std::fprintf(stderr, "kavgif: %s: the new file holds %d of %zu pages\n", ShownName(out).c_str(),
                         doc.PageCount(), pageCount);
            return 1;
        }
    }  // closed before it is moved
    std::string reason;
    if (!file.Commit(reason)) {
        std::fprintf(stderr, "kavgif: %s: %s: %s\n", ShownName(out).c_str(),
                     file.Gathered() ? "cannot write" : "cannot put the new file in place", reason.c_str());
        return 1;
    }
    return 0;
}

int ReadColorMap(TagList *tags, std::vector<uint16_t> &map) {
    Tag *tag = TagListFind(tags, TagColorMap);
    int32_t count = 0;
    int rc = TagGetCount(tag, &count);
    if (rc != 0 || count <= 0) return rc;
    map.resize(static_cast<size_t>(count));
    return TagGetValues(tag, 0, TagTypeShort, count, map.data());
}

std::vector<uint32_t> ColorMapColours(const std::vector<uint16_t> &map) {
    const size_t entries = map.size() / 3;
    std::vector<uint32_t> colours(entries);
    for (size_t k = 0; k < entries; ++k) {
        for (size_t c = 0; c < 3; ++c) colours[k] |= uint32_t{static_cast<uint8_t>(map[c * entries + k] >> 8)} << (16 - 8 * c);
    }
    return colours;
}

std::vector<uint16_t> ColorMapOf(const std::vector<uint32_t> &colours, size_t entries) {
    std::vector<uint16_t> map(3 * entries, 0);
    for (size_t k = 0; k < colours.size() && k < entries; ++k) {
        for (size_t c = 0; c < 3; ++c) map[c * entries + k] = static_cast<uint16_t>(((colours[k] >> (16 - 8 * c)) & 0xFF) * 257);
    }
    return map;
}

int WriteGifPages(const LoadedDriver &driver, const char *out, const std::vector<PageContent> &pages,
                  const DocumentDetails *details) {
    OutputFile file(out);
    {
        HostDocument doc(driver);
        if (CreateGifDocument(doc, file, out, details) != 0) return 1;
        for (size_t k = 0; k < pages.size(); ++k) {
            HostPage page(doc, static_cast<int32_t>(k + 1), 1);
            if (page.Opened() != 0) return ReportFailure(out, "cannot open a page for writing", page.Opened());
            int rc = SetPageTags(page.Tags(), pages[k]);
            if (rc == 0) rc = page.Write(pages[k].data);
            if (rc == 0) rc = page.Close();
            if (rc != 0) return ReportPageWriteFailure(out, k + 1, pages[k], rc);
        }
        const int rc = doc.Close();
        if (rc != 0) return ReportFailure(out, "cannot finish the new file", rc);
    }
    return FinishGifDocument(driver, file, out, pages.size());
}
