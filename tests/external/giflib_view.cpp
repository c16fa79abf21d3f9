/*
 * Reads a GIF through giflib twice and merges both views into one GiflibFile. The first pass walks
 * the records by hand, gathering descriptors, control values, colour tables and unframed LZW
 * bytes; the second lets DGifSlurp decode and adds a raster to each image the first pass stored.
 * The second therefore depends on the first and runs only when it succeeded. Failures travel as
 * text, an empty string meaning success, and what was gathered before a failure stays in the
 * result.
 */
#include "giflib_view.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

namespace {

// Where giflib reads a GIF from: a file by name, or bytes in memory.
struct GifSource {
    std::string path;
    // Borrowed, so the vector must outlive both passes; null means that `path` is read instead.
    const std::vector<uint8_t> *bytes = nullptr;
    size_t at = 0;  // the next byte of `bytes` to hand out
};

// giflib's read callback. Near the end it hands out fewer bytes than asked, which giflib takes as
// a failed read. `at` never passes the size, so the subtraction cannot wrap.
int ReadMemory(GifFileType *gif, GifByteType *out, int count) {
    auto *source = static_cast<GifSource *>(gif->UserData);
    const size_t n = std::min(static_cast<size_t>(std::max(count, 0)), source->bytes->size() - source->at);
    if (n > 0) std::memcpy(out, source->bytes->data() + source->at, n);
    source->at += n;
    return static_cast<int>(n);
}

// Each pass reads from the start.
GifFileType *Open(GifSource &source, int *error) {
    if (!source.bytes) return DGifOpenFileName(source.path.c_str(), error);
    source.at = 0;
    return DGifOpen(&source, ReadMemory, error);
}

// GifErrorString gives null for a code it does not know, and the number is then reported instead.
std::string Failure(const char *what, int code) {
    const char *text = GifErrorString(code);
    return std::string(what) + ": " + (text ? text : "giflib error " + std::to_string(code));
}

// An extension's first block `ext` (length byte first): a graphic control
// block waits for its image; a comment and a loop block read their
// sub-blocks here, leaving the rest to the caller.
void ReadExtension(int code, GifByteType *&ext, GifFileType *gif, GiflibFile &out, GraphicsControlBlock &control,
                   bool &hasControl, std::string &failure) {
    if (code == GRAPHICS_EXT_FUNC_CODE) {
        // A later control block replaces an earlier one, and one that giflib rejects also clears
        // the flag.
        hasControl = DGifExtensionToGCB(ext[0], ext + 1, &control) == GIF_OK;
        return;
    }
    const bool comment = code == COMMENT_EXT_FUNC_CODE;
    // The length is tested first so that both comparisons stay inside the block.
    const bool loop = code == APPLICATION_EXT_FUNC_CODE && ext[0] == 11 &&
                      (std::memcmp(ext + 1, "NETSCAPE2.0", 11) == 0 || std::memcmp(ext + 1, "ANIMEXTS1.0", 11) == 0);
    // `ext` still points at the first block here, and ReadRaw skips the rest.
    if (!comment && !loop) return;
    if (comment && out.comments++ > 0) out.comment += '\n';
    // The first block of a loop extension holds only the application's name; the count is in the
    // sub-blocks after it.
    if (loop) {
        if (DGifGetExtensionNext(gif, &ext) != GIF_OK) {
            failure = Failure("DGifGetExtensionNext", gif->Error);
            ext = nullptr;
            return;
        }
    }
    while (ext) {
        if (comment) out.comment.append(reinterpret_cast<const char *>(ext + 1), ext[0]);
        // The count is little-endian: bytes 5 and 1 give 5 | 256 = 261. A stored count is never
        // negative, so the first one found, even 0, is kept.
        if (loop && out.loopCount < 0 && ext[0] >= 3 && ext[1] == 1) out.loopCount = ext[2] | (ext[3] << 8);
        if (DGifGetExtensionNext(gif, &ext) != GIF_OK) {
            failure = Failure("DGifGetExtensionNext", gif->Error);
            // Null ends this loop and also keeps the caller's skipping loop from reading on after
            // the failure.
            ext = nullptr;
        }
    }
}

// The raw pass: records and LZW bytes exactly as the file frames them.
std::string ReadRaw(GifSource &source, GiflibFile &out) {
    int error = 0;
    GifFileType *gif = Open(source, &error);
    if (!gif) return Failure(source.bytes ? "DGifOpen" : "DGifOpenFileName", error);
    out.screenWidth = gif->SWidth;
    out.screenHeight = gif->SHeight;
    out.colorResolution = gif->SColorResolution;
    out.globalTable = gif->SColorMap != nullptr;
    out.background = gif->SBackGroundColor;
    out.aspect = gif->AspectByte;
    GraphicsControlBlock control{};
    bool hasControl = false;
    std::string failure;
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    while (failure.empty() && type != TERMINATE_RECORD_TYPE) {
        if (DGifGetRecordType(gif, &type) != GIF_OK) {
            failure = Failure("DGifGetRecordType", gif->Error);
        } else if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) != GIF_OK) {
                failure = Failure("DGifGetImageDesc", gif->Error);
                break;
            }
            GiflibImage image;
            const GifImageDesc &d = gif->Image;
            image.left = d.Left;
            image.top = d.Top;
            image.width = d.Width;
            image.height = d.Height;
            image.interlaced = d.Interlace;
            image.localTable = d.ColorMap != nullptr;
            image.hasControl = hasControl;
            // `control` is not cleared between images, so these three values mean something only
            // where hasControl is set.
            image.delay = control.DelayTime;
            image.disposal = control.DisposalMode;
            image.userInput = control.UserInputFlag;
            image.transparent = hasControl ? control.TransparentColor : -1;
            // A control block applies to one image only; the next image needs its own.
            hasControl = false;
            const ColorMapObject *map = d.ColorMap ? d.ColorMap : gif->SColorMap;
            if (map) {
                image.tableBits = map->BitsPerPixel;
                for (int k = 0; k < map->ColorCount; ++k) {
                    image.table.insert(image.table.end(), {map->Colors[k].Red, map->Colors[k].Green, map->Colors[k].Blue});
                }
            }
            GifByteType *block = nullptr;
            if (DGifGetCode(gif, &image.codeSize, &block) != GIF_OK) {
                failure = Failure("DGifGetCode", gif->Error);
                break;
            }
            // Each block starts with its length, which is left out: 3, a, b, c appends a, b, c.
            // giflib sets `block` to null at the terminator. A failure leaves only this loop, so
            // the image is still stored with the bytes read so far.
            while (block) {
                image.lzw.insert(image.lzw.end(), block + 1, block + 1 + block[0]);
                if (DGifGetCodeNext(gif, &block) != GIF_OK) {
                    failure = Failure("DGifGetCodeNext", gif->Error);
                    break;
                }
            }
            out.images.push_back(std::move(image));
        } else if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType *ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) != GIF_OK) {
                failure = Failure("DGifGetExtension", gif->Error);
                break;
            }
            // An extension without any data block gives null, which ReadExtension must not be
            // handed.
            if (ext) ReadExtension(code, ext, gif, out, control, hasControl, failure);
            // Remaining sub-blocks have to be consumed, or the next record type would be read from
            // the middle of the extension.
            while (ext) {
                if (DGifGetExtensionNext(gif, &ext) != GIF_OK) {
                    failure = Failure("DGifGetExtensionNext", gif->Error);
                    break;
                }
            }
        }
    }
    // Every path after a successful open comes through here; the close has its own error variable
    // and leaves `failure` as it was.
    DGifCloseFile(gif, &error);
    return failure;
}

// The decoding pass: giflib's own rasters.
std::string ReadRasters(GifSource &source, GiflibFile &out) {
    int error = 0;
    GifFileType *gif = Open(source, &error);
    if (!gif) return Failure(source.bytes ? "DGifOpen" : "DGifOpenFileName", error);
    std::string failure;
    if (DGifSlurp(gif) != GIF_OK) {
        failure = Failure("DGifSlurp", gif->Error);
    } else if (static_cast<size_t>(gif->ImageCount) != out.images.size()) {
        failure = "DGifSlurp found another number of images";
    } else {
        for (int i = 0; i < gif->ImageCount; ++i) {
            const SavedImage &saved = gif->SavedImages[i];
            GiflibImage &image = out.images[static_cast<size_t>(i)];
            // DGifSlurp stores interlaced rows in display order already.
            image.raster.assign(saved.RasterBits, saved.RasterBits + static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
        }
    }
    // Closing frees the saved images, so the rasters have to be copied before it.
    DGifCloseFile(gif, &error);
    return failure;
}

GiflibFile Read(GifSource &source) {
    GiflibFile out;
    out.error = ReadRaw(source, out);
    if (out.error.empty()) out.error = ReadRasters(source, out);
    return out;
}

}  // namespace

GiflibFile GiflibRead(const std::string &path) {
    GifSource source;
    source.path = path;
    return Read(source);
}

GiflibFile GiflibReadBytes(const std::vector<uint8_t> &bytes) {
    GifSource source;
    source.bytes = &bytes;
    return Read(source);
}

std::vector<uint8_t> GiflibRgb(const GiflibImage &image) {
    std::vector<uint8_t> rgb;
    rgb.reserve(image.raster.size() * 3);
    for (const uint8_t index : image.raster) {
        // An index past the table becomes black: with 4 colours the table has 12 bytes, and index
        // 5 starts at 15. Without a table the whole image is black.
        const size_t at = 3u * index;
        for (size_t c = 0; c < 3; ++c) rgb.push_back(at + c < image.table.size() ? image.table[at + c] : 0);
    }
    return rgb;
}
