// The one home of the stb_image code. Images are read from memory only:
// the tool does its own file access. (PNGs are written by pngwriter.cpp.)
// Radiance HDR pictures are left out: their floating-point conversion is
// all that needs the maths library, which every start of the tool would
// otherwise load (a quarter of a millisecond, more than the tool's own
// start), for pictures a GIF of 256 colours hardly ever comes from.
// Netpbm pictures are read by pnmreader.cpp, never here.
// Its allocations come zeroed: a picture that leaves part of a buffer
// undecoded (a JPEG's block past a missing restart marker, a component no
// scan covers) then shows zeros rather than the memory's old contents.
#include <cstdlib>
#define STBI_MALLOC(size) std::calloc(1, size)
#define STBI_REALLOC(p, size) std::realloc(p, size)
#define STBI_FREE(p) std::free(p)
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_NO_HDR
#define STBI_NO_PNM
#define STBI_NO_LINEAR
#define STBI_FAILURE_USERMSG
#include <stb/stb_image.h>
