// The floor of the driver's reading: a plain loop making exactly the calls
// a document open, page open and page read must make, and nothing else.
// Through a table it makes the same table calls (the same reads of the same
// sizes, the same seeks); through the platform layer it makes the file calls
// the built-in table would make for them. Either way it makes the same tag
// calls through the same tag library: the document's tags as a new document
// gets them and as the open reads them, and per page its tag list, every tag
// with its values, each colour-map value by its own call, the changed flags
// cleared, the list freed. What the floor leaves out is all the driver may
// add: checks, error paths, bookkeeping. A case timed against it shows the
// driver's own cost, whatever the calls themselves cost.
//
// The floor reads what the bench and its tests give it: names in ASCII,
// narrow name tags, streams that parse. A stream that does not ends it with
// a negative result, as nothing else here would be measured.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <functional>
#include <vector>

#include "abi/gifformat.h"
#include "abi/hosttags.h"
#include "abi/iotable.h"
#include "abi/tags.h"
#include "platform/platform.h"

struct GifDocument;
struct Page;  // fixtures.h

// A failure of the bench's own making: reported by the program that links
// reading.cpp (the bench prints it and exits, a test fails).
[[noreturn]] void Fail(const std::string &what);

// ---- the driver's side, as the bench times it, through any table (null: the built-in one)

// The document tags a harness sets before an open: the name, and the read
// flags (or those of a new file made whatever is there).
void SetOpenTags(TagList *tags, const std::string &path, bool create);
GifDocument *OpenDocument(const std::string &path, bool create, const IoFunctionTable *table);
int DriverScan(const std::string &path, const IoFunctionTable *table);
// Reads every page in host reads of buffer.size() bytes; the LZW bytes read.
size_t DriverRead(const std::string &path, const IoFunctionTable *table, std::vector<uint8_t> &buffer);
// Writes the pages as a new file, each page's data in writes of `step` bytes.
void DriverWrite(const std::string &path, const IoFunctionTable *table, const std::vector<Page> &pages,
                 uint32_t step);

// ---- the files the floor reads through

// Through a table: the same calls the driver makes of it.
class TableFiles {
public:
    explicit TableFiles(const IoFunctionTable &table) : table_(table) {}
    IoHandle Open(const std::string &name, int32_t format, int32_t code, const void *base, int32_t mode) {
        if (!IoTableIsWide(table_)) return table_.open(name.c_str(), format, code, base, mode);
        const std::u16string wide(name.begin(), name.end());
        return table_.open(wide.c_str(), format, code, base, mode);
    }
    int32_t Read(IoHandle h, void *to, uint32_t n) { return table_.read(h, to, n); }
    int32_t Seek(IoHandle h, int32_t distance, int32_t method) { return table_.seek(h, distance, method); }
    int32_t Close(IoHandle h) { return table_.close(h); }

private:
    IoFunctionTable table_;
};

// Straight to the platform layer: the file calls the built-in table makes
// for a local file opened for reading, without the table.
class PlatformFiles {
public:
    IoHandle Open(const std::string &name, int32_t, int32_t, const void *, int32_t) {
        const std::u16string wide(name.begin(), name.end());
        file_ = platform::OpenLocalFile(wide.c_str(), platform::FileAccessRead,
                                        platform::FileShareRead | platform::FileShareWrite,
                                        platform::FileOpenExisting, platform::FileAttributeNormal);
        return file_ == platform::NoFile ? -1 : 1;
    }
    int32_t Read(IoHandle, void *to, uint32_t n) {
        uint32_t done = 0;
        return platform::ReadLocalFile(file_, to, n, &done) ? static_cast<int32_t>(done) : -1;
    }
    int32_t Seek(IoHandle, int32_t distance, int32_t method) {
        int64_t position = 0;
        return platform::SeekLocalFile(file_, distance, method, &position) ? static_cast<int32_t>(position) : -1;
    }
    int32_t Close(IoHandle) {
        const bool closed = platform::CloseLocalFile(file_);
        file_ = platform::NoFile;
        return closed ? 0 : -1;
    }

private:
    platform::FileHandle file_ = platform::NoFile;
};

// ---- the floor itself

namespace floor_detail {

// The document tags a new document gets; the list and its format tag.
TagList *NewDocumentTags(Tag **formatTag);
// Whether the list holds the name and flags of a document to read, and the
// open's arguments from it, read as the open reads them.
struct OpenArguments {
    std::string name;
    int32_t format = 0, code = 0, mode = 0;
};
// (`create`: of a new file made whatever is there.)
bool ReadOpenArguments(TagList *tags, OpenArguments &out, bool create = false);
// A page's tags from the header and its descriptor bytes (9 descriptor
// bytes, the local table, the code size byte), changed flags cleared; the
// list, or null.
TagList *PageTags(const uint8_t *header, const uint8_t *descriptor, int codeSize);
// A page opened for writing: its tag list as the open makes it from the
// header, and the tags the writer reads, as the page record keeps them.
struct WritePageTags {
    TagList *list = nullptr;
    Tag *photometric = nullptr, *colorMap = nullptr, *bits = nullptr, *left = nullptr, *top = nullptr,
        *width = nullptr, *height = nullptr;
};
// False (nothing left to free) when a tag cannot be had.
bool MakeWritePageTags(const uint8_t *header, WritePageTags &page);
// The writer's reads of the tags the host set: at the page's first write
// the image and its palette (each colour-map value by its own call), at its
// close the screen it grows.
void ReadWritePageTags(const WritePageTags &page);

// The positioned reads of one document: a seek only where the position the
// reader believes in is not the one wanted.
template <class Files>
struct Reader {
    Files &files;
    IoHandle handle;
    int32_t pos = 0;

    bool At(int32_t offset) {
        if (pos == offset) return true;
        pos = files.Seek(handle, offset, IoSeekStart);
        return pos == offset;
    }
    bool Read(void *to, uint32_t n) {
        const int32_t got = files.Read(handle, to, n);
        pos = got < 0 ? -1 : pos + static_cast<int32_t>(n);
        return got == static_cast<int32_t>(n);
    }
    bool Skip(uint32_t n) {
        pos = files.Seek(handle, static_cast<int32_t>(n), IoSeekCurrent);
        return pos >= 0;
    }
    bool SkipSubBlocks() {
        for (;;) {
            uint8_t size = 0;
            if (!Read(&size, 1)) return false;
            if (size == 0) return true;
            if (!Skip(size)) return false;
        }
    }
};

inline uint32_t TableBytes(uint8_t packed) { return GifColorTableOf(packed).Bytes(); }

// Where the packed bytes stand: the screen's in the header, an image's in
// its descriptor.
constexpr size_t ScreenPackedAt = GifScreenDescriptor::Offset + 4;
constexpr size_t ImagePackedAt = GifImageDescriptorSize - 1;
// What an extension holds before its sub-blocks, after its label: the block
// size byte and that many bytes, for a graphic control also its terminator;
// 0 where its sub-blocks start at once.
inline uint32_t ExtensionFixedBytes(uint8_t label) {
    constexpr uint32_t PlainTextHeaderSize = 13;  // block size 12: the text grid, cell and colours
    return label == GifLabelPlainText        ? PlainTextHeaderSize
           : label == GifLabelGraphicControl ? GifGraphicControlSize
           : label == GifLabelApplication    ? GifApplicationHeaderSize
                                             : 0;
}
// The header with the largest global table; a descriptor with the largest
// local table and the code size byte after it.
constexpr size_t HeaderBytes = GifHeaderSize + GifMaxColorTableBytes;
constexpr size_t CodeSizeAt = GifImageDescriptorSize + GifMaxColorTableBytes;
constexpr size_t DescriptorBytes = CodeSizeAt + 1;

struct Index {
    std::vector<int32_t> start, end;  // of every image
};

// Opens the named document as the driver does: its tags made and read, the
// file opened and scanned, left at offset 0. 0, or -1 with nothing open.
template <class Files>
int Open(Files &files, const std::string &path, TagList *&tags, Reader<Files> *&reader, uint8_t *header,
         Index &index) {
    Tag *formatTag = nullptr;
    tags = NewDocumentTags(&formatTag);
    if (!tags) return -1;
    SetOpenTags(tags, path, false);
    OpenArguments a;
    const IoHandle handle = ReadOpenArguments(tags, a) ? files.Open(a.name, a.format, a.code, nullptr, a.mode) : -1;
    if (handle < 0) {
        TagListFree(tags);
        return -1;
    }
    reader = new Reader<Files>{files, handle};
    Reader<Files> &r = *reader;
    // Once the file is open the driver looks up whether the host asked for
    // the GIF details; it did not here.
    int32_t details = 0;
    TagGetValue(TagListFind(tags, TagReportGifDetails), &details);
    bool ok = r.Read(header, GifHeaderSize) && std::memcmp(header, "GIF8", 4) == 0;
    uint8_t &screen = header[ScreenPackedAt];
    if (ok && (screen & GifPackedTable)) {
        const int size = screen & GifPackedTableSize;
        if (((screen & GifPackedResolution) >> 4) < size) {
            screen = static_cast<uint8_t>((screen & ~GifPackedResolution) | (size << 4));
        }
        ok = r.Read(header + GifHeaderSize, TableBytes(screen));
    }
    uint8_t scratch[GifMaxColorTableBytes];
    for (int32_t start = r.pos; ok; start = r.pos) {
        uint8_t introducer = 0;
        ok = r.Read(&introducer, 1);
        while (ok && introducer == GifExtensionIntroducer) {
            uint8_t label = 0;
            ok = r.Read(&label, 1);
            const uint32_t fixed = ExtensionFixedBytes(label);
            if (ok && fixed) ok = r.Skip(fixed);
            if (ok && label != GifLabelGraphicControl) ok = r.SkipSubBlocks();
            start = r.pos;
            if (ok) ok = r.Read(&introducer, 1);
        }
        if (!ok || introducer == GifTrailer) break;
        ok = introducer == GifImageSeparator && r.Read(scratch, GifImageDescriptorSize);
        if (ok && (scratch[ImagePackedAt] & GifPackedTable)) ok = r.Read(scratch, TableBytes(scratch[ImagePackedAt]));
        ok = ok && r.Read(scratch, 1) && r.SkipSubBlocks();
        if (!ok) break;
        index.start.push_back(start);
        index.end.push_back(r.pos);
    }
    if (ok && !index.start.empty()) {
        TagSetValue(formatTag, GifFileFormat);
        r.pos = files.Seek(handle, 0, IoSeekEnd);
        if (r.pos != 0) r.pos = files.Seek(handle, 0, IoSeekStart);
        return 0;
    }
    files.Close(handle);
    delete reader;
    reader = nullptr;
    TagListFree(tags);
    return -1;
}

template <class Files>
void Close(Reader<Files> *reader, TagList *tags) {
    reader->files.Close(reader->handle);
    delete reader;
    TagListFree(tags);
}

}  // namespace floor_detail

// The pages of the named document; negative when it cannot be read.
template <class Files>
int FloorScan(Files &files, const std::string &path) {
    TagList *tags = nullptr;
    floor_detail::Reader<Files> *reader = nullptr;
    uint8_t header[floor_detail::HeaderBytes];
    floor_detail::Index index;
    if (floor_detail::Open(files, path, tags, reader, header, index) != 0) return -1;
    floor_detail::Close(reader, tags);
    return static_cast<int>(index.start.size());
}

// Reads every page's data into `buffer` as host reads of buffer.size()
// bytes would place it: a sub-block that fits straight into the room left,
// one that does not through a held block. The LZW bytes read, or
// SIZE_MAX when the document cannot be read.
template <class Files>
size_t FloorRead(Files &files, const std::string &path, std::vector<uint8_t> &buffer) {
    TagList *tags = nullptr;
    floor_detail::Reader<Files> *reader = nullptr;
    uint8_t header[floor_detail::HeaderBytes];
    floor_detail::Index index;
    if (floor_detail::Open(files, path, tags, reader, header, index) != 0) return SIZE_MAX;
    floor_detail::Reader<Files> &r = *reader;
    size_t total = 0;
    bool ok = true;
    const size_t chunk = buffer.size();
    size_t used = 0;  // of the host's buffer in the current read
    for (size_t k = 0; ok && k < index.start.size(); ++k) {
        using floor_detail::CodeSizeAt, floor_detail::ImagePackedAt;
        uint8_t descriptor[floor_detail::DescriptorBytes];
        ok = r.At(index.start[k]) && r.Read(descriptor, 1) && r.Read(descriptor, GifImageDescriptorSize);
        if (ok && (descriptor[ImagePackedAt] & GifPackedTable)) {
            ok = r.Read(descriptor + GifImageDescriptorSize, floor_detail::TableBytes(descriptor[ImagePackedAt]));
        }
        ok = ok && r.Read(descriptor + CodeSizeAt, 1);
        TagList *page = ok ? floor_detail::PageTags(header, descriptor, descriptor[CodeSizeAt]) : nullptr;
        ok = page != nullptr;
        for (int32_t at = r.pos; ok && at < index.end[k];) {
            uint8_t length = 0;
            uint8_t block[GifMaxSubBlockBytes];
            ok = r.At(at) && r.Read(&length, 1);
            if (!ok || length == 0) {
                at += 1;
                continue;
            }
            if (length <= chunk - used) {
                ok = r.Read(buffer.data() + used, length);
                used += length;
            } else {
                ok = r.Read(block, length);
                size_t from = 0;
                while (ok && from < length) {
                    const size_t n = std::min<size_t>(length - from, chunk - used);
                    std::memcpy(buffer.data() + used, block + from, n);
                    from += n;
                    used = (used + n) % chunk;
                }
            }
            if (used == chunk) used = 0;
            total += length;
            at += length + 1;
        }
        used = 0;  // every page starts with a read of its own
        if (page) TagListFree(page);
    }
    floor_detail::Close(reader, tags);
    return ok ? total : SIZE_MAX;
}

// The floor of writing the pages as a new file: the tag calls the driver
// and the bench's host make, the document's tags as a new document gets
// them and as the open reads them, and per page its tag list as a page
// open for writing makes it, the host's tags, the writer's reads of them,
// the list freed; and the file calls, which `fileCalls` makes (the
// driver's, replayed). `header` is the file's header as page 1 left it,
// with its global table, which the tags of every later page are made from.
// False when a tag could not be had.
bool FloorWrite(const std::string &path, const std::vector<Page> &pages, const uint8_t *header,
                const std::function<void()> &fileCalls);
