// Writing GIF files: header, colour tables and image descriptors.
#pragma once

#include "driver/document.h"

// The header of a new file in the HeaderBuffer: "GIF87a", a 1 x 1 logical
// screen, no global colour table, background and aspect bytes 0.
void GifSetDefaultHeader(GifDocument *doc);
