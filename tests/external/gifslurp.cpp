// Reads a GIF file whole with giflib's DGifSlurp, as its users do, and
// prints how many images it holds. Exit 1, with giflib's reason, when
// giflib refuses the file.
#include <gif_lib.h>

#include <cstdio>

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gifslurp FILE\n");
        return 2;
    }
    int error = 0;
    GifFileType *gif = DGifOpenFileName(argv[1], &error);
    if (!gif) {
        std::fprintf(stderr, "gifslurp: %s: DGifOpenFileName: %s\n", argv[1], GifErrorString(error));
        return 1;
    }
    const bool read = DGifSlurp(gif) == GIF_OK;
    const int images = gif->ImageCount;
    const int code = gif->Error;
    DGifCloseFile(gif, &error);
    if (!read) {
        std::fprintf(stderr, "gifslurp: %s: DGifSlurp: %s\n", argv[1], GifErrorString(code));
        return 1;
    }
    std::printf("%d\n", images);
    return 0;
}
