// The one home of the stb_image code. Images are read from memory only:
// the tool does its own file access. (PNGs are written by pngwriter.cpp.)
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#include <stb/stb_image.h>
