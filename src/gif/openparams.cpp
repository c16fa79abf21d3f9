#include "gif/openparams.h"

#include <exception>

#include "fileio/kavmem.h"
#include "platform/platform.h"

namespace {

void RaiseIfNegative(int status) {
    if (status < 0) throw KavException(status);
}

// Runs an allocating step; exhausted memory comes back as the driver's code,
// since nothing but KavException may leave the readers.
template <typename Step>
auto Allocating(Step step) -> decltype(step()) {
    try {
        return step();
    } catch (const std::exception &) {
        throw KavException(KavErrNoMemory);
    }
}

template <typename Text>
Text TextOfLength(int32_t count) {
    return Allocating([count] { return Text(count > 0 ? static_cast<size_t>(count) : 0, 0); });
}

template <typename Text>
void CutAtNul(Text &text) {
    const size_t nul = text.find(typename Text::value_type(0));
    if (nul != Text::npos) text.resize(nul);
}

std::u16string Widen(const std::string &narrow) {
    const WideCopy copy = MakeWideCopy(narrow.c_str());
    if (!copy) throw KavException(KavErrNoMemory);
    return Allocating([&copy] { return std::u16string(copy.get()); });
}

// A name-like text tag, UTF-16 or narrow by its flags, up to its first NUL.
std::u16string ReadTextTag(Tag *tag) {
    uint32_t flags = 0;
    RaiseIfNegative(TagGetFlags(tag, &flags));
    std::u16string text = (flags & TagFlagUnicode) ? ReadWideTagText(tag) : Widen(ReadNarrowTagText(tag));
    CutAtNul(text);
    return text;
}

Tag *FindRequiredTag(TagList *docTags, int number) {
    Tag *tag = TagListFind(docTags, number);
    if (!tag) throw KavException(KavErrTagMissing);
    return tag;
}

int32_t ReadValueOf(Tag *tag) {
    int32_t value = 0;
    RaiseIfNegative(TagGetValue(tag, &value));
    return value;
}

void ReadBaseLocation(Tag *tag, OpenParameters &p) {
    if constexpr (BaseLocationIsAddress) {
        p.baseLocation = reinterpret_cast<const void *>(static_cast<uintptr_t>(
            static_cast<uint32_t>(ReadValueOf(tag))));
        return;
    }
    int32_t count = 0;
    RaiseIfNegative(TagGetCount(tag, &count));
    if (count <= 1) {
        // A single value cannot be an address here; only "none" is meaningful.
        if (ReadValueOf(tag) != 0) throw KavException(KavErrInvalidParameter);
        p.baseLocation = nullptr;
        return;
    }
    p.baseText = ReadTextTag(tag);
    p.hasBaseText = true;
}

// The base location in the form the table takes; a narrow copy, when one is
// needed, lives in `holder` for the length of the call.
const void *BaseLocationFor(const IoFunctionTable &io, const OpenParameters &p, NarrowCopy &holder) {
    if (!p.hasBaseText) return p.baseLocation;
    if (IoTableIsWide(io)) return p.baseText.c_str();
    holder = MakeNarrowCopy(p.baseText.c_str());
    if (!holder) throw KavException(KavErrNoMemory);
    return holder.get();
}

}  // namespace

TagUnicodeGetCountProc HostUnicodeCountExport(const char *moduleName) {
    // A function-local static is initialised once, and a concurrent first
    // caller waits for it rather than see a half-done look-up.
    static const TagUnicodeGetCountProc proc = reinterpret_cast<TagUnicodeGetCountProc>(
        platform::FindSymbol(platform::FindLoadedModule(moduleName), TagUnicodeGetCountName));
    return proc;
}

int32_t ReadUnicodeTagCount(Tag *tag) {
    const TagUnicodeGetCountProc proc = HostUnicodeCountExport();
    if (!proc) throw KavException(KavErrNotAvailable);
    int32_t count = 0;
    RaiseIfNegative(proc(tag, &count));
    return count;
}

std::string ReadNarrowTagText(Tag *tag) {
    int32_t count = 0;
    RaiseIfNegative(TagGetCount(tag, &count));
    std::string text = TextOfLength<std::string>(count);
    RaiseIfNegative(TagGetValues(tag, 0, TagTypeAscii, static_cast<int>(text.size()), text.data()));
    return text;
}

std::u16string ReadWideTagText(Tag *tag) {
    const int32_t count = ReadUnicodeTagCount(tag);
    std::u16string text = TextOfLength<std::u16string>(count);
    RaiseIfNegative(TagGetValues(tag, 0, TagTypeUnicode, static_cast<int>(text.size()), text.data()));
    return text;
}

std::u16string ReadFileNameTag(TagList *docTags) {
    return ReadTextTag(FindRequiredTag(docTags, TagFileName));
}

OpenParameters ReadOpenParameters(TagList *docTags) {
    OpenParameters p;
    p.fileName = ReadFileNameTag(docTags);
    p.fileFormat = ReadValueOf(FindRequiredTag(docTags, TagFileFormat));
    p.ioCode = ReadValueOf(FindRequiredTag(docTags, TagIoCode));
    ReadBaseLocation(FindRequiredTag(docTags, TagBaseLocation), p);
    p.openFlags = ReadValueOf(FindRequiredTag(docTags, TagOpenFlags));
    return p;
}

IoHandle OpenDocumentFile(const IoFunctionTable &io, TagList *docTags) {
    try {
        const OpenParameters p = ReadOpenParameters(docTags);
        if (p.openFlags & OpenFlagNew) return KavErrOpen;
        NarrowCopy baseHolder;
        const void *base = BaseLocationFor(io, p, baseHolder);
        return IoOpen(io, p.fileName.c_str(), p.fileFormat, p.ioCode, base,
                      p.openFlags & ~(OpenFlagCreate | OpenFlagNew));
    } catch (const KavException &e) {
        return e.code;
    }
}

IoHandle CreateDocumentFile(const IoFunctionTable &io, TagList *docTags, int32_t openResult) {
    try {
        const OpenParameters p = ReadOpenParameters(docTags);
        if (!(p.openFlags & OpenFlagCreate)) return openResult;
        if (p.fileFormat != GifFileFormat) return KavErrNotGif;
        NarrowCopy baseHolder;
        const void *base = BaseLocationFor(io, p, baseHolder);
        // Only a document asked to be new may replace a file. Otherwise the
        // open may have failed on a file that exists (access denied, too many
        // files open, a read error), and a create that replaced it would
        // destroy it.
        const bool replace = (p.openFlags & OpenFlagNew) != 0;
        const IoHandle created = IoCreate(io, p.fileName.c_str(), GifFileFormat, p.ioCode, base,
                                          replace ? 0 : IoCreateOnlyNew);
        // The refusal to replace says nothing the open's own code does not.
        if (!replace && created == KavErrCreate) return openResult;
        return created;
    } catch (const KavException &e) {
        return e.code;
    }
}
