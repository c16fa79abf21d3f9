/*
 * Carries pages between PageContent values and the driver, and maps between 16-bit colour maps and
 * packed 0xRRGGBB colours. Writing runs in a fixed order: the output file is made, a document is
 * opened on its name, each page gets its tags, then its data, then its close, and the document is
 * closed. Only then is the file reopened for reading, its pages counted, and the file committed.
 * Functions on tags hand back the host's code; those on whole files print the failure and return
 * 1.
 */
#include "gifpages.h"

#include <cstdio>
#include <string>
#include <utility>

#include "abi/hosttags.h"
#include "errors.h"
#include "hostdoc.h"
#include "memorytable.h"
#include "outputfile.h"

// Stops at the first tag that fails, so the tags set before it keep their new values.
int SetPageTags(TagList *tags, const PageContent &p) {
    const std::pair<int, int32_t> values[] = {
        {TagBitsPerSample, p.bits}, {TagImageWidth, p.width}, {TagImageLength, p.height}, {TagPhotometric, p.photometric}};
    for (const auto &v : values) {
        const int rc = TagSetValue(TagListFind(tags, v.first), v.second);
        if (rc != 0) return rc;
    }
    Tag *map = TagListFind(tags, TagColorMap);
    const int count = static_cast<int>(p.colorMap.size());
    // The count goes first because the values are written into that many slots. An empty map still
    // sets a count of 0, but writes no values, since data() of an empty vector may be null.
    int rc = TagSetCount(map, count);
    if (rc == 0 && count > 0) rc = TagSetValues(map, 0, TagTypeShort, count, p.colorMap.data());
    return rc;
}

// The four scalars fall back to 0 without an error; the returned code speaks for the colour map
// alone.
int ReadPageTags(TagList *tags, PageContent &p) {
    p.bits = TagValueOr(tags, TagBitsPerSample, 0);
    p.width = TagValueOr(tags, TagImageWidth, 0);
    p.height = TagValueOr(tags, TagImageLength, 0);
    p.photometric = TagValueOr(tags, TagPhotometric, 0);
    return ReadColorMap(tags, p.colorMap);
}

int CreateGifDocument(HostDocument &doc, OutputFile &file, const char *out) {
    std::string reason;
    // Where the tool cannot make the file, the driver is not asked to make
    // it by its name: the code the driver gives that failure goes beside the
    // system's reason.
    if (!file.Create(reason)) {
        const int code = file.FailureCode();
        std::fprintf(stderr, "kavgif: %s: cannot create: error %d: %s\n", out, code,
                     ErrorMessageWithReason(code, reason).c_str());
        return 1;
    }
    // The document opens on the name the OutputFile holds, so Create must have succeeded first.
    // Messages show `out`, the name the caller knows.
    const int rc = doc.Open(file.Name().c_str(), OpenNewForWriting);
    if (rc == 0) return 0;
    std::fprintf(stderr, "kavgif: %s: cannot create: error %d: %s\n", out, rc, ErrorMessage(rc, file.Name().c_str()).c_str());
    return 1;
}

int FinishGifDocument(const LoadedDriver &driver, OutputFile &file, const char *out, size_t pageCount) {
    {
        HostDocument doc(driver);
        const int rc = doc.Open(DriverFileName(file.Name().c_str(), true), OpenExistingForReading);
        if (rc != 0) return ReportFailure(out, "the new file does not open", rc);
        // A negative page count turns into a huge size_t here, so it cannot pass for a match.
        if (static_cast<size_t>(doc.PageCount()) != pageCount) {
            std::fprintf(stderr, "kavgif: %s: the new file holds %d of %zu pages\n", out, doc.PageCount(),
                         pageCount);
            return 1;
        }
    }  // closed before it is moved
    std::string reason;
    if (!file.Commit(reason)) {
        std::fprintf(stderr, "kavgif: %s: %s: %s\n", out,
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

// With two entries, map {0xFFFF, 0, 0x8080, 0, 0, 0xFFFF} has its first colour at indexes 0, 2 and
// 4: 0xFF, 0x80 and 0x00, giving 0xFF8000. Values left over after the division by 3 are ignored.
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
        // Multiplying by 257 repeats the byte in both halves (0x80 becomes 0x8080), so
        // ColorMapColours gets the same byte back. Colours beyond `entries` are dropped.
        for (size_t c = 0; c < 3; ++c) map[c * entries + k] = static_cast<uint16_t>(((colours[k] >> (16 - 8 * c)) & 0xFF) * 257);
    }
    return map;
}

int WriteGifPages(const LoadedDriver &driver, const char *out, const std::vector<PageContent> &pages) {
    // Declared outside the block below, so it outlives the document that writes to it.
    OutputFile file(out);
    {
        HostDocument doc(driver);
        if (CreateGifDocument(doc, file, out) != 0) return 1;
        for (size_t k = 0; k < pages.size(); ++k) {
            // The driver numbers pages from 1, the vector from 0.
            HostPage page(doc, static_cast<int32_t>(k + 1), 1);
            if (page.Opened() != 0) return ReportFailure(out, "cannot open a page for writing", page.Opened());
            int rc = SetPageTags(page.Tags(), pages[k]);
            if (rc == 0) rc = page.Write(pages[k].data);
            // Closed explicitly so that a failure of the close is reported too; each step runs
            // only if the one before returned 0.
            if (rc == 0) rc = page.Close();
            if (rc != 0) return ReportFailure(out, "cannot write a page", rc);
        }
        const int rc = doc.Close();
        if (rc != 0) return ReportFailure(out, "cannot finish the new file", rc);
    }
    return FinishGifDocument(driver, file, out, pages.size());
}
