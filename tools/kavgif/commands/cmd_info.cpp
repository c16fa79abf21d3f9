// kavgif info FILE...: what the driver reports of GIF files, learnt the way
// a host learns it (a document made, its tags set, opened, asked, closed):
// at a glance (infotext.cpp), every tag with the meaning of its number
// beside it (--verbose), or as one JSON document.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "abi/errors.h"
#include "abi/hosttags.h"
#include "commands/commands.h"
#include "commands/infotext.h"
#include "host/errortext.h"
#include "host/gifpages.h"
#include "host/hostdoc.h"
#include "io/memorytable.h"
#include "os/nametext.h"
#include "os/showntext.h"
#include "platform/platform.h"
#include "tags/vudorede_ext.h"

namespace {

using Json = nlohmann::ordered_json;

// One reported value: its words in the text, its key and value in JSON.
// A field with an empty key is in the text only, one with `inText` false
// in JSON only.
struct Field {
    std::string label;
    std::string text;
    std::string key;
    Json value;
    bool inText = true;
};

std::string Join(const std::vector<Field> &fields) {
    std::string line;
    for (const Field &f : fields) {
        if (f.inText) line += (line.empty() ? "" : ", ") + f.label + " " + f.text;
    }
    return line;
}

// What the numbers of a tag mean.
struct ValueMeaning {
    int32_t value;
    const char *meaning;
};
constexpr ValueMeaning PhotometricMeanings[] = {{PhotometricWhiteIsZero, "white is zero"},
                                                {PhotometricBlackIsZero, "black is zero"},
                                                {2, "RGB"},
                                                {PhotometricPalette, "palette"}};
constexpr ValueMeaning CompressionMeanings[] = {
    {1, "none"}, {CompressionLzw, "LZW"}, {CompressionLzwInterlaced, "LZW, interlaced"}};
constexpr ValueMeaning GifVersionMeanings[] = {{GifVersion87a, "GIF87a"}, {GifVersion89a, "GIF89a"}};

template <size_t N>
std::string WithMeaning(const std::string &number, int32_t value, const ValueMeaning (&meanings)[N]) {
    for (const ValueMeaning &m : meanings) {
        if (m.value == value) return number + " (" + m.meaning + ")";
    }
    return number + " (unknown)";
}

constexpr ValueMeaning DisposalMeanings[] = {{0, "none given"},
                                             {1, "left in place"},
                                             {2, "restore the background"},
                                             {3, "restore what was there before"}};

enum class TagKind { Number, Photometric, Compression, GifVersion, ColorMap, Rational, Delay, Disposal, TableEntries, TablePlace };

// The page tags the driver reports, in the order they are shown. A tag of
// the list that is not here is shown by its number.
// `fixed`: the words for a value the driver sets whatever the file says,
// so that nobody takes it for the file's. `optional`: a tag the driver
// gives only where the file says it, shown as "none" (null) otherwise.
struct ShownTag {
    int number;
    const char *label;
    const char *key;
    TagKind kind;
    const char *fixed;
    bool optional = false;
};
constexpr ShownTag ShownTags[] = {
    {TagImageWidth, "width", "width", TagKind::Number, nullptr},
    {TagImageLength, "height", "height", TagKind::Number, nullptr},
    {TagBitsPerSample, "bits per sample", "bitsPerSample", TagKind::Number, nullptr},
    {TagSamplesPerPixel, "samples per pixel", "samplesPerPixel", TagKind::Number, "fixed"},
    {TagPhotometric, "photometric", "photometric", TagKind::Photometric, nullptr},
    {TagCompression, "compression", "compression", TagKind::Compression, nullptr},
    {TagColorMap, "colour map", "colorMapEntries", TagKind::ColorMap, nullptr},
    // The colour table as the file has it: its own entries, apart from the
    // code size the data starts with (and bits per sample follows).
    {TagColorTableEntries, "colour table", "colorTableEntries", TagKind::TableEntries, nullptr},
    {TagLocalColorTable, "table", "localColorTable", TagKind::TablePlace, nullptr},
    {TagColorTableSorted, "table sorted", "colorTableSorted", TagKind::Number, nullptr},
    {TagLzwCodeSize, "LZW code size", "lzwCodeSize", TagKind::Number, nullptr},
    {TagGifVersion, "GIF version", "gifVersion", TagKind::GifVersion, nullptr},
    {TagXPosition, "left", "left", TagKind::Number, nullptr},
    {TagYPosition, "top", "top", TagKind::Number, nullptr},
    {TagXResolution, "X resolution", "xResolution", TagKind::Rational, "fixed"},
    {TagYResolution, "Y resolution", "yResolution", TagKind::Rational, "fixed"},
    // From the graphic control block before the image.
    {TagTransparentIndex, "transparent index", "transparentIndex", TagKind::Number, nullptr, true},
    {TagDelay, "delay", "delay", TagKind::Delay, nullptr, true},
    {TagDisposal, "disposal", "disposal", TagKind::Disposal, nullptr, true},
    {TagUserInput, "user input", "userInput", TagKind::Number, nullptr, true},
};

// The field of a tag; false when the tag holds nothing to show.
bool TagField(Tag *tag, TagKind kind, Field &f) {
    int32_t count = 0;
    if (TagGetCount(tag, &count) != 0) return false;
    if (kind == TagKind::ColorMap) {
        // TIFF layout: every red, then every green, then every blue value.
        f.value = count / 3;
        f.text = count > 0 ? std::to_string(count / 3) + " entries" : "none";
        return true;
    }
    if (kind == TagKind::Rational) {
        int32_t pair[2] = {0, 0};
        if (TagGetValues(tag, 0, TagTypeRational, 1, pair) != 0) return false;
        f.value = Json{{"numerator", pair[0]}, {"denominator", pair[1]}};
        f.text = std::to_string(pair[0]) + "/" + std::to_string(pair[1]);
        return true;
    }
    int32_t v = 0;
    if (TagGetValue(tag, &v) != 0) return false;
    f.value = v;
    const std::string number = std::to_string(v);
    switch (kind) {
    case TagKind::Photometric: f.text = WithMeaning(number, v, PhotometricMeanings); break;
    case TagKind::Compression: f.text = WithMeaning(number, v, CompressionMeanings); break;
    case TagKind::Disposal:
        f.text = v >= 4 && v <= 7 ? number + " (undefined)" : WithMeaning(number, v, DisposalMeanings);
        break;
    case TagKind::Delay: f.text = number + " (hundredths of a second)"; break;
    case TagKind::TableEntries: f.text = v > 0 ? number + " entries" : "none"; break;
    case TagKind::TablePlace: f.text = v ? "local" : "global"; break;
    case TagKind::GifVersion: {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%04X", static_cast<unsigned>(v));
        f.text = WithMeaning(hex, v, GifVersionMeanings);
        break;
    }
    default: f.text = number;
    }
    return true;
}

// Every tag of the page's list: the known ones in their order, then the
// others by number.
std::vector<Field> PageFields(TagList *tags) {
    std::vector<Field> fields;
    for (const ShownTag &t : ShownTags) {
        Field f{t.label, "", t.key, nullptr};
        if (!TagField(TagListFind(tags, t.number), t.kind, f)) {
            if (!t.optional) continue;
            f.text = "none";
            f.value = nullptr;
        }
        if (t.fixed) f.text += std::string(" (") + t.fixed + ")";
        fields.push_back(f);
    }
    // An image without a graphic control block says so once in the text.
    const auto absent = [](const Field &f) { return f.value.is_null(); };
    const auto control = fields.end() - std::count_if(std::begin(ShownTags), std::end(ShownTags),
                                                      [](const ShownTag &t) { return t.optional; });
    if (std::all_of(control, fields.end(), absent)) {
        for (auto f = control; f != fields.end(); ++f) f->inText = false;
        fields.push_back(Field{"graphic control", "none", "", nullptr});
    }
    const int count = TagListCount(tags);
    for (int k = 0; k < count; ++k) {
        Tag *tag = TagListAt(tags, k);
        int32_t number = 0;
        if (KavtTagDescribe(tag, &number, nullptr) != 0) continue;
        bool known = false;
        for (const ShownTag &t : ShownTags) known = known || t.number == number;
        Field f{"tag " + std::to_string(number), "", "tag" + std::to_string(number), nullptr};
        if (!known && TagField(tag, TagKind::Number, f)) fields.push_back(f);
    }
    return fields;
}

// What info learns of one file.
struct FileReport {
    const char *file = nullptr;        // as the user named it
    const char16_t *base = nullptr;    // the base location of a relative name, or null
    bool haveHeader = false;
    std::string version;
    // The logical screen descriptor.
    int width = 0, height = 0, tableEntries = 0, resolution = 0, background = 0, aspect = 0;
    int pageCount = 0;
    DocumentData details;
    std::vector<std::vector<Field>> pages;
    FileGlance glance;
    StreamReport stream;  // a stream that breaks, or more images than the index
    std::string note;     // what the user is told of it
    int error = 0;
    std::string errorMessage;
};

// The version and logical screen are in no tag: they come from the header
// bytes the driver's open read through the document's file operations
// (URLs, "mem:" names and standard input alike), kept as they passed.
void TakeHeader(FileReport &report, const FileHead &head) {
    GifHeader header;
    if (!GifHeader::Parse(head.bytes, head.length, header)) return;  // leave the screen out
    const GifScreenDescriptor &screen = header.screen;
    report.haveHeader = true;
    report.version = header.signature;
    report.width = screen.width;
    report.height = screen.height;
    report.tableEntries = screen.Table().present ? screen.Table().Entries() : 0;
    report.resolution = screen.ResolutionBits();
    report.background = screen.background;
    report.aspect = screen.aspect;
    FileGlance &glance = report.glance;
    glance.haveHeader = true;
    glance.version = header.signature;
    glance.width = screen.width;
    glance.height = screen.height;
    glance.globalTable = GlobalTableOf(head.bytes, head.length);
}

// "16 x 16, global colour table 4 entries, colour resolution 2 bits, ...".
std::string ScreenText(const FileReport &r) {
    const std::string table = r.tableEntries ? std::to_string(r.tableEntries) + " entries" : "none";
    const std::string aspect = r.aspect == 0 ? "0 (not given)"
                                             : std::to_string(r.aspect) + " (pixel width/height " +
                                                   std::to_string(r.aspect + GifAspectOffset) + "/" +
                                                   std::to_string(GifAspectDenominator) + ")";
    return std::to_string(r.width) + " x " + std::to_string(r.height) + ", global colour table " + table +
           ", colour resolution " + std::to_string(r.resolution) + " bits, background " +
           std::to_string(r.background) + (r.tableEntries ? " (colour index)" : " (no table to index)") +
           ", aspect " + aspect;
}

Json ScreenJson(const FileReport &r) {
    return Json{{"width", r.width},
                {"height", r.height},
                {"globalColorTableEntries", r.tableEntries},
                {"colorResolution", r.resolution},
                {"background", r.background},
                {"aspect", r.aspect}};
}

// Every page opened for reading and its tags: 0 or the driver's code.
int ReadPages(const LoadedDriver &driver, GifDocument *doc, FileReport &report) {
    report.pageCount = driver.Entry<DocProc>(SlotDocPageCount)(doc);
    if (report.pageCount < 0) return report.pageCount;
    for (int k = 1; k <= report.pageCount; ++k) {
        GifPage *page = nullptr;
        int rc = driver.Entry<PageOpenProc>(SlotPageOpen)(doc, &page, k, 0);
        if (rc == -1) rc = driver.Entry<DocProc>(SlotError)(doc);
        if (rc != 0) return rc;
        auto *tags = reinterpret_cast<TagList *>(driver.Entry<PageTagsProc>(SlotPageTags)(page));
        report.pages.push_back(PageFields(tags));
        FrameGlance frame;
        rc = ReadFrameGlance(tags, report.glance.globalTable, frame);
        driver.Entry<PageProc>(SlotPageClose)(page);
        if (rc != 0) return rc;
        report.glance.frames.push_back(std::move(frame));
    }
    return 0;
}

// `base` must stay valid until the document is closed: where the tag holds
// its address the driver reads the text itself.
int SetBaseLocation(TagList *tags, const char16_t *base) {
    Tag *tag = TagListFind(tags, TagBaseLocation);
    if (!tag) return KavErrTagMissing;
    if constexpr (BaseLocationIsAddress) {
        return TagSetValue(tag, static_cast<int32_t>(reinterpret_cast<uintptr_t>(base)));
    } else {
        const size_t units = std::char_traits<char16_t>::length(base) + 1;
        std::string narrow(platform::WideToNarrow(base, units, nullptr, 0), '\0');
        if (narrow.empty()) return KavErrInvalidParameter;
        platform::WideToNarrow(base, units, &narrow[0], narrow.size());
        const int count = static_cast<int>(narrow.size());
        const int rc = TagSetCount(tag, count);
        return rc != 0 ? rc : TagSetValues(tag, 0, TagTypeAscii, count, narrow.data());
    }
}

// Records why the file is refused.
void Refuse(const HostDocument &doc, FileReport &report, const char *what, int code, bool opening) {
    report.error = code;
    const FileTableNote note = doc.FileNote();
    report.errorMessage = opening ? ErrorMessage(code, report.file, note)
                                  : ErrorMessageWithReason(code, ReadChangeReason(report.file, note));
    std::fprintf(stderr, "kavgif: %s: %s: error %d: %s\n", ShownName(report.file).c_str(), what, code,
                 report.errorMessage.c_str());
}

// Opens the document on the file and fills the report.
void Describe(const LoadedDriver &driver, FileReport &report) {
    HostDocument doc(driver);
    if (doc.Made() != 0) return Refuse(doc, report, "cannot make a document", doc.Made(), false);
    if (report.base) {
        // The base goes in before the open, which sets the other open tags.
        auto *tags = reinterpret_cast<TagList *>(driver.Entry<DocTagsProc>(SlotDocTags)(doc.Doc()));
        const int rc = SetBaseLocation(tags, report.base);
        if (rc != 0) return Refuse(doc, report, "cannot set the document tags", rc, false);
    }
    doc.KeepFileHead();
    const int rc = doc.OpenForReading(report.file);
    if (rc != 0) return Refuse(doc, report, "cannot open", rc, true);
    TakeHeader(report, doc.KeptFileHead());
    const int details = ReadDocumentTags(doc.Tags(), report.details);
    if (details != 0) return Refuse(doc, report, "cannot read the document's tags", details, false);
    const int pages = ReadPages(driver, doc.Doc(), report);
    if (pages != 0) return Refuse(doc, report, "cannot read", pages, false);
    report.stream = doc.Stream();
    report.glance.fileSize = SourceSize(report.file);
    report.note = StreamNote(report.stream, report.pageCount);
    // Told once, on standard error beside the errors: the description on
    // standard output stays what the file holds.
    if (!report.note.empty()) {
        std::fprintf(stderr, "kavgif: %s: note: the file %s\n", ShownName(report.file).c_str(), report.note.c_str());
    }
}

// "0 (loops forever)", "3", or "none (no loop block: plays once)".
std::string LoopText(const std::optional<int32_t> &loops) {
    if (!loops) return "none (no loop block: plays once)";
    return *loops == 0 ? "0 (loops forever)" : std::to_string(*loops);
}

// The text in quotes, escaped so that it stays on its line, as names are.
std::string Quoted(const std::string &text) { return "\"" + ShownText(text, "\"\\") + "\""; }

void PrintText(const FileReport &r) {
    std::printf("%s\n", ShownName(r.file).c_str());
    if (r.haveHeader) {
        std::printf("  version: %s\n", r.version.c_str());
        std::printf("  screen: %s\n", ScreenText(r).c_str());
    }
    std::printf("  loop count: %s\n", LoopText(r.details.loopCount).c_str());
    std::printf("  comment: %s\n", r.details.comment ? Quoted(*r.details.comment).c_str() : "none");
    std::printf("  pages: %d\n", r.pageCount);
    for (size_t k = 0; k < r.pages.size(); ++k) std::printf("  page %zu: %s\n", k + 1, Join(r.pages[k]).c_str());
}

Json ToJson(const FileReport &r) {
    Json j;
    j["file"] = r.file;
    if (r.error != 0) {
        j["error"] = {{"code", r.error}, {"message", r.errorMessage}};
        return j;
    }
    if (r.haveHeader) {
        j["version"] = r.version;
        j["screen"] = ScreenJson(r);
    }
    j["loopCount"] = r.details.loopCount ? Json(*r.details.loopCount) : Json(nullptr);
    j["background"] = r.details.background;
    j["comment"] = r.details.comment ? Json(*r.details.comment) : Json(nullptr);
    j["pageCount"] = r.pageCount;
    j["totalDelay"] = TotalDelay(r.glance);
    j["fileSize"] = r.glance.fileSize ? Json(*r.glance.fileSize) : Json(nullptr);
    if (!r.note.empty()) {
        j["imagesInStream"] = r.stream.images;
        if (r.stream.Broken()) j["streamBreak"] = r.stream.streamBreak;
        j["note"] = "the file " + r.note;
    }
    j["pages"] = Json::array();
    for (size_t k = 0; k < r.pages.size(); ++k) {
        Json page;
        page["page"] = k + 1;
        for (const Field &f : r.pages[k]) {
            if (!f.key.empty()) page[f.key] = f.value;
        }
        if (k < r.glance.frames.size()) {
            page["interlaced"] = r.glance.frames[k].interlaced;
            page["localColorTable"] = r.glance.frames[k].localTable;
        }
        j["pages"].push_back(page);
    }
    return j;
}

}  // namespace

int CommandInfo(const LoadedDriver &driver, const Arguments &args) {
    const bool json = args.Has("--json");
    const bool verbose = args.Has("--verbose");
    std::u16string base;
    if (const char *url = args.Value("--base")) base = WideName(url);
    std::vector<FileReport> reports(args.operands.size());
    int exitCode = 0;
    for (size_t k = 0; k < reports.size(); ++k) {
        FileReport &r = reports[k];
        r.file = args.operands[k];
        if (args.Value("--base")) r.base = base.c_str();
        Describe(driver, r);
        // A file that breaks is described as far as it is whole, and refused.
        if (r.error != 0 || r.stream.Broken()) exitCode = 1;
        if (json || r.error != 0) continue;
        if (verbose) {
            PrintText(r);
        } else {
            std::fputs(GlanceText(ShownName(r.file), r.glance, r.details.loopCount, r.details.comment).c_str(), stdout);
        }
    }
    if (json) {
        Json document = Json::array();
        for (const FileReport &r : reports) document.push_back(ToJson(r));
        if (reports.size() == 1) document = document[0];
        // Names that are not UTF-8 are shown with replacement characters.
        std::printf("%s\n", document.dump(2, ' ', false, Json::error_handler_t::replace).c_str());
    }
    return exitCode;
}
