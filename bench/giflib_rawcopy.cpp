// giflib_rawcopy IN OUT: what `kavgif copy` does, done with giflib: every
// image's descriptor, colour table and raw LZW blocks (DGifGetCode /
// EGifPutCode, never decoded) copied to a new file, extensions left out as
// the driver leaves them. The peer of the tool's copy in the benchmark.
#include <gif_lib.h>

#include <cstdio>

namespace {

int Fail(const char *what, int error) {
    std::fprintf(stderr, "giflib_rawcopy: %s: %s\n", what, GifErrorString(error));
    return 1;
}

int Copy(GifFileType *in, GifFileType *out) {
    if (EGifPutScreenDesc(out, in->SWidth, in->SHeight, in->SColorResolution, in->SBackGroundColor, in->SColorMap) !=
        GIF_OK) {
        return Fail("EGifPutScreenDesc", out->Error);
    }
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    while (type != TERMINATE_RECORD_TYPE) {
        if (DGifGetRecordType(in, &type) != GIF_OK) return Fail("DGifGetRecordType", in->Error);
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(in) != GIF_OK) return Fail("DGifGetImageDesc", in->Error);
            const GifImageDesc &d = in->Image;
            if (EGifPutImageDesc(out, d.Left, d.Top, d.Width, d.Height, d.Interlace, d.ColorMap) != GIF_OK) {
                return Fail("EGifPutImageDesc", out->Error);
            }
            int codeSize = 0;
            GifByteType *block = nullptr;
            if (DGifGetCode(in, &codeSize, &block) != GIF_OK) return Fail("DGifGetCode", in->Error);
            if (EGifPutCode(out, codeSize, block) != GIF_OK) return Fail("EGifPutCode", out->Error);
            while (block) {
                if (DGifGetCodeNext(in, &block) != GIF_OK) return Fail("DGifGetCodeNext", in->Error);
                if (EGifPutCodeNext(out, block) != GIF_OK) return Fail("EGifPutCodeNext", out->Error);
            }
        } else if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType *ext = nullptr;
            if (DGifGetExtension(in, &code, &ext) != GIF_OK) return Fail("DGifGetExtension", in->Error);
            while (ext) {
                if (DGifGetExtensionNext(in, &ext) != GIF_OK) return Fail("DGifGetExtensionNext", in->Error);
            }
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: giflib_rawcopy IN OUT\n");
        return 2;
    }
    int error = 0;
    GifFileType *in = DGifOpenFileName(argv[1], &error);
    if (!in) return Fail(argv[1], error);
    GifFileType *out = EGifOpenFileName(argv[2], false, &error);
    if (!out) {
        DGifCloseFile(in, &error);
        return Fail(argv[2], error);
    }
    int rc = Copy(in, out);
    if (EGifCloseFile(out, &error) != GIF_OK && rc == 0) rc = Fail("EGifCloseFile", error);
    DGifCloseFile(in, &error);
    return rc;
}
