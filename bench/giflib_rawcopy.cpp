// giflib_rawcopy [--synced] IN OUT: what `kavgif copy` does, done with
// giflib: every image's descriptor, colour table and raw LZW blocks
// (DGifGetCode / EGifPutCode, never decoded) copied to a new file,
// extensions left out as the driver leaves them. The peer of the tool's
// copy in the benchmark. --synced puts the copy in place as the tool does,
// for a reference row: written as OUT.part, its data synced, renamed to
// OUT, the folder synced.
#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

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

// Syncs the file or folder at `path`: 0, or 1 after saying why.
int SyncPath(const std::string &path, int flags) {
    const int fd = open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0 || fsync(fd) != 0) {
        std::fprintf(stderr, "giflib_rawcopy: cannot sync %s: %s\n", path.c_str(), std::strerror(errno));
        if (fd >= 0) close(fd);
        return 1;
    }
    close(fd);
    return 0;
}

// The synced copy in place: 0, or 1 after saying why.
int PutInPlace(const std::string &part, const char *out) {
    if (SyncPath(part, O_RDONLY) != 0) return 1;
    if (std::rename(part.c_str(), out) != 0) {
        std::fprintf(stderr, "giflib_rawcopy: cannot rename %s: %s\n", part.c_str(), std::strerror(errno));
        return 1;
    }
    const char *slash = std::strrchr(out, '/');
    return SyncPath(slash ? std::string(out, slash + 1) : std::string("."), O_RDONLY | O_DIRECTORY);
}

}  // namespace

int main(int argc, char **argv) {
    const bool synced = argc == 4 && std::strcmp(argv[1], "--synced") == 0;
    if (argc != 3 && !synced) {
        std::fprintf(stderr, "usage: giflib_rawcopy [--synced] IN OUT\n");
        return 2;
    }
    const char *source = argv[argc - 2];
    const char *target = argv[argc - 1];
    const std::string written = synced ? std::string(target) + ".part" : std::string(target);
    int error = 0;
    GifFileType *in = DGifOpenFileName(source, &error);
    if (!in) return Fail(source, error);
    GifFileType *out = EGifOpenFileName(written.c_str(), false, &error);
    if (!out) {
        DGifCloseFile(in, &error);
        return Fail(target, error);
    }
    int rc = Copy(in, out);
    if (EGifCloseFile(out, &error) != GIF_OK && rc == 0) rc = Fail("EGifCloseFile", error);
    DGifCloseFile(in, &error);
    if (rc == 0 && synced) rc = PutInPlace(written, target);
    return rc;
}
