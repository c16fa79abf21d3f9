#include "giflib_view.h"

#include <gif_lib.h>

namespace {

std::string Failure(const char *what, int code) {
    const char *text = GifErrorString(code);
    return std::string(what) + ": " + (text ? text : "giflib error " + std::to_string(code));
}

// The raw pass: records and LZW bytes exactly as the file frames them.
std::string ReadRaw(const std::string &path, GiflibFile &out) {
    int error = 0;
    GifFileType *gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) return Failure("DGifOpenFileName", error);
    out.screenWidth = gif->SWidth;
    out.screenHeight = gif->SHeight;
    out.colorResolution = gif->SColorResolution;
    out.globalTable = gif->SColorMap != nullptr;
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
            while (ext) {
                if (DGifGetExtensionNext(gif, &ext) != GIF_OK) {
                    failure = Failure("DGifGetExtensionNext", gif->Error);
                    break;
                }
            }
        }
    }
    DGifCloseFile(gif, &error);
    return failure;
}

// The decoding pass: giflib's own rasters.
std::string ReadRasters(const std::string &path, GiflibFile &out) {
    int error = 0;
    GifFileType *gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) return Failure("DGifOpenFileName", error);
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
    DGifCloseFile(gif, &error);
    return failure;
}

}  // namespace

GiflibFile GiflibRead(const std::string &path) {
    GiflibFile out;
    out.error = ReadRaw(path, out);
    if (out.error.empty()) out.error = ReadRasters(path, out);
    return out;
}

std::vector<uint8_t> GiflibRgb(const GiflibImage &image) {
    std::vector<uint8_t> rgb;
    rgb.reserve(image.raster.size() * 3);
    for (const uint8_t index : image.raster) {
        const size_t at = 3u * index;
        for (size_t c = 0; c < 3; ++c) rgb.push_back(at + c < image.table.size() ? image.table[at + c] : 0);
    }
    return rgb;
}
