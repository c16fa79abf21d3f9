// giflib_rawcopy [--synced] IN OUT: what `kavgif copy` does, done with
// giflib: every image's descriptor, colour table and raw LZW blocks
// (DGifGetCode / EGifPutCode, never decoded) copied to a new file,
// extensions left out as the driver leaves them. The peer of the tool's
// copy in the benchmark. --synced puts the copy in place as the tool does,
// for a reference row: written as OUT.part (created exclusively), its data
// synced, renamed to OUT, the folder synced.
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

int SystemFail(const std::string &what) {
    std::fprintf(stderr, "giflib_rawcopy: %s: %s\n", what.c_str(), std::strerror(errno));
    return 1;
}

// The synced copy in place, from `kept`, a descriptor of the written
// OUT.part (closed here): its data synced, the name given to OUT, the
// folder synced. 0, or 1 after saying why.
int PutInPlace(int kept, const std::string &part, const char *out) {
    const bool synced = fsync(kept) == 0;
    close(kept);
    if (!synced) return SystemFail("cannot sync " + part);
    if (std::rename(part.c_str(), out) != 0) return SystemFail("cannot rename " + part);
    const char *slash = std::strrchr(out, '/');
    const std::string folder = slash ? std::string(out, slash + 1) : std::string(".");
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || fsync(fd) != 0) {
        if (fd >= 0) close(fd);
        return SystemFail("cannot sync " + folder);
    }
    close(fd);
    return 0;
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
    int error = 0;
    GifFileType *in = DGifOpenFileName(source, &error);
    if (!in) return Fail(source, error);
    // Synced, the copy goes to OUT.part, made once and exclusively and
    // reached through its descriptor only (one kept for the sync, as giflib
    // closes its own).
    const std::string part = std::string(target) + ".part";
    int kept = -1;
    GifFileType *out = nullptr;
    if (synced) {
        const int fd = open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        kept = fd >= 0 ? dup(fd) : -1;
        if (kept >= 0) out = EGifOpenFileHandle(fd, &error);
        if (!out) {
            if (fd >= 0 && kept < 0) close(fd);
            if (kept >= 0) close(kept);
            DGifCloseFile(in, &error);
            return SystemFail("cannot make " + part);
        }
    } else {
        out = EGifOpenFileName(target, false, &error);
    }
    if (!out) {
        DGifCloseFile(in, &error);
        return Fail(target, error);
    }
    int rc = Copy(in, out);
    if (EGifCloseFile(out, &error) != GIF_OK && rc == 0) rc = Fail("EGifCloseFile", error);
    DGifCloseFile(in, &error);
    if (synced) {
        if (rc == 0) return PutInPlace(kept, part, target);
        close(kept);
    }
    return rc;
}
