// kavgif copy IN OUT: every page of IN, its tags and LZW bytes, written
// through the driver as the new file OUT, page by page: the tool holds one
// chunk of a page at a time, whatever the size of the file.
#include <cstdio>
#include <string>
#include <vector>

#include "abi/entrytable.h"
#include "abi/hostloc.h"
#include "abi/hosttags.h"
#include "commands/commands.h"
#include "host/blockcensus.h"
#include "host/errortext.h"
#include "host/gifpages.h"
#include "host/hostdoc.h"
#include "files/hostfiles.h"
#include "output/outputfile.h"
#include "os/showntext.h"

namespace {

constexpr const char *InterlacedNotSupported = "Interlaced GIF's are not supported";

// The built-in English text as the localisation library gives it.
std::string LocalizedText(const char *text) {
    const int length = LocStringLength(text);
    std::vector<char> buffer(static_cast<size_t>(length > 0 ? length : 0) + 1);
    const char *localized = LocStringCopy(buffer.data(), text, static_cast<int>(buffer.size()));
    return localized ? localized : text;
}

// Pages move in host reads and writes of this many bytes: a multiple of
// 255, so that the copy's sub-blocks are all full but the last of a page.
constexpr int32_t CopyChunk = 255 * 256;

// An interlaced page refuses the copy, as the writer never interlaces and
// such an image would come out scrambled; it is found as the page comes to
// be copied, and since the copy takes its name only once it is whole,
// nothing is written for a refused one. 0, or 1 after the reason was
// printed.
int CheckPage(const HostPage &page, const char *in, int k) {
    if (TagValueOr(page.Tags(), TagCompression, 0) != CompressionLzwInterlaced) return 0;
    std::fprintf(stderr, "kavgif: %s: page %d: %s\n", ShownName(in).c_str(), k,
                 LocalizedText(InterlacedNotSupported).c_str());
    return 1;
}

// When OUT is IN itself, every page is held before the file is made again.
int HoldPages(const HostDocument &doc, const char *in, std::vector<PageData> &pages) {
    pages.resize(static_cast<size_t>(doc.PageCount()));
    for (size_t k = 0; k < pages.size(); ++k) {
        HostPage page(doc, static_cast<int32_t>(k + 1), 0);
        if (page.Opened() != 0) return ReportFailure(in, "cannot open a page", page.Opened(), doc.FileNote());
        int rc = CheckPage(page, in, static_cast<int>(k + 1));
        if (rc != 0) return rc;
        rc = ReadPageTags(page.Tags(), pages[k]);
        if (rc == 0) rc = page.ReadAll(pages[k].data);
        if (rc != 0) return ReportFailure(in, "cannot read a page", rc, doc.FileNote());
    }
    return 0;
}

// Page k from the source to the copy in chunks, never held whole.
int StreamPage(const HostDocument &source, const char *in, const HostDocument &copy, const char *out, int k,
               std::vector<uint8_t> &chunk) {
    HostPage from(source, k, 0);
    if (from.Opened() != 0) return ReportFailure(in, "cannot open a page", from.Opened(), source.FileNote());
    int rc = CheckPage(from, in, k);
    if (rc != 0) return rc;
    PageData tags;
    rc = ReadPageTags(from.Tags(), tags);
    if (rc != 0) return ReportFailure(in, "cannot read a page", rc, source.FileNote());
    HostPage to(copy, k, 1);
    if (to.Opened() != 0) return ReportFailure(out, "cannot open a page for writing", to.Opened(), copy.FileNote());
    rc = SetPageTags(to.Tags(), tags);
    if (rc != 0) return ReportPageWriteFailure(out, static_cast<size_t>(k), tags, rc, copy.FileNote());
    // Even an empty page is written once: its descriptor comes with the first write.
    for (bool first = true;; first = false) {
        size_t got = 0;
        rc = from.ReadSome(chunk.data(), static_cast<int32_t>(chunk.size()), got);
        if (rc != 0) return ReportFailure(in, "cannot read a page", rc, source.FileNote());
        if (got == 0 && !first) break;
        rc = to.Write(chunk.data(), got);
        if (rc != 0) return ReportPageWriteFailure(out, static_cast<size_t>(k), tags, rc, copy.FileNote());
        if (got == 0) break;
    }
    rc = to.Close();
    return rc != 0 ? ReportPageWriteFailure(out, static_cast<size_t>(k), tags, rc, copy.FileNote()) : 0;
}

// The copy, page by page, read back and put in place. 0, or 1 after the
// reason was printed.
int StreamCopy(const LoadedDriver &driver, const HostDocument &source, const char *in, const char *out,
               const DocumentData &details) {
    const int pageCount = source.PageCount();
    OutputFile file(out);
    {
        HostDocument copy(driver);
        if (CreateGifDocument(copy, file, out, &details) != 0) return 1;
        std::vector<uint8_t> chunk(CopyChunk);
        int rc = 0;
        for (int k = 1; k <= pageCount && rc == 0; ++k) rc = StreamPage(source, in, copy, out, k, chunk);
        if (rc != 0) return rc;
        rc = copy.Close();
        if (rc != 0) return ReportFailure(out, "cannot finish the new file", rc, copy.FileNote());
    }
    return FinishGifDocument(driver, file, out, static_cast<size_t>(pageCount));
}

// 0, or 1 after the reason was printed; `pageCount` the pages copied.
// `stream` what the driver found of a source that breaks or holds more
// images than it indexes.
int MakeCopy(const LoadedDriver &driver, const char *in, const char *openAs, const char *out, size_t &pageCount,
             StreamReport &stream) {
    std::vector<PageData> held;
    DocumentData details;
    {
        HostDocument source(driver);
        source.KeepFileHead();
        int rc = source.OpenForReading(openAs);
        if (rc != 0) return ReportOpenFailure(in, "cannot open", rc, source.FileNote());
        pageCount = static_cast<size_t>(source.PageCount());
        stream = source.Stream();
        rc = ReadDocumentTags(source.Tags(), details);
        if (rc != 0) return ReportFailure(in, "cannot read the document's tags", rc, source.FileNote());
        // Without a global colour table the background index names
        // nothing, and viewers take 0; the copy, whose first page's table
        // becomes global, says 0 so that it shows the same.
        const FileHead &head = source.KeptFileHead();
        GifHeader header;
        if (GifHeader::Parse(head.bytes, head.length, header) && !header.screen.Table().present) {
            details.background = 0;
        }
        if (!NamesSameFile(openAs, out)) return StreamCopy(driver, source, in, out, details);
        rc = HoldPages(source, in, held);
        if (rc != 0) return rc;
    }
    return WriteGifPages(driver, out, held, &details);
}

std::string Count(size_t n, const char *one, const char *many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// What of the census the copy loses, in words; empty for nothing, and for
// a source whose blocks cannot be looked at again (a URL, a pipe): the
// help says what a copy never carries.
std::string LostBlocks(const std::optional<BlockCensus> &census) {
    if (!census) return {};
    std::vector<std::string> lost;
    if (census->plainText) lost.push_back(Count(census->plainText, "plain text block", "plain text blocks"));
    if (!census->applications.empty()) {
        std::string ids;
        for (const std::string &id : census->applications) ids += (ids.empty() ? "" : ", ") + ShownName(id);
        lost.push_back(Count(census->applications.size(), "application block", "application blocks") + " (" + ids + ")");
    }
    if (census->otherExtensions) {
        lost.push_back(Count(census->otherExtensions, "extension of an unknown label", "extensions of unknown labels"));
    }
    std::string text;
    for (size_t k = 0; k < lost.size(); ++k) {
        text += (k == 0 ? "" : k + 1 == lost.size() ? " and " : ", ") + lost[k];
    }
    const size_t blocks = static_cast<size_t>(census->plainText + census->otherExtensions) + census->applications.size();
    if (!text.empty()) text = "the source's " + text + (blocks == 1 ? " is" : " are") + " not copied";
    if (census->comments > 1 || census->commentAfterImage) {
        text += (text.empty() ? "" : "; ") + std::string("its ") +
                Count(static_cast<size_t>(census->comments), "comment", "comments") + " become one block after the screen";
    }
    return text;
}

// Said once, on standard error, where there is something to say: what
// the copy leaves behind.
void NoteWhatIsNotCarried(size_t pageCount, const StreamReport &stream, const std::optional<BlockCensus> &census) {
    const int32_t notCopied = stream.images - static_cast<int32_t>(pageCount);
    std::string note = LostBlocks(census);
    if (notCopied > 0) {
        note += (note.empty() ? "" : "; ") + std::string("the source holds ") + std::to_string(stream.images) +
                " whole images and the driver indexes the first " + std::to_string(pageCount) + ", so " +
                std::to_string(notCopied) + (notCopied == 1 ? " image is" : " images are") + " not copied";
    }
    if (!note.empty()) std::fprintf(stderr, "kavgif: copy: note: %s\n", note.c_str());
}

}  // namespace

int CopyDocument(const LoadedDriver &driver, const char *in, const char *out, FILE *report, const char *openAs) {
    size_t pageCount = 0;
    StreamReport stream;
    // Looked at before the copy, which may replace IN itself.
    const std::optional<BlockCensus> census = TakeBlockCensus(in);
    const int rc = MakeCopy(driver, in, openAs ? openAs : in, out, pageCount, stream);
    if (rc != 0) return rc;
    NoteWhatIsNotCarried(pageCount, stream, census);
    if (report) {
        std::fprintf(report, "%s: %zu page(s) copied to %s\n", ShownName(in).c_str(), pageCount,
                     ShownName(out).c_str());
    }
    // The whole images of a source that breaks are copied, and the copy is
    // a whole file, but the source was not what it should be.
    return stream.Broken() ? NoteStream(stream, static_cast<int>(pageCount), in) : 0;
}

int CommandCopy(const LoadedDriver &driver, const Arguments &args) {
    const char *out = args.operands[1];
    return CopyDocument(driver, args.operands[0], out, ReportStream(out));
}
