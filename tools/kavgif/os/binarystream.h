// Standard input and output as byte streams: GIF bytes pass through them
// unchanged, where the Windows C library would otherwise translate line
// ends and stop reading at a ^Z. binarystream_posix.cpp and
// binarystream_win32.cpp.
#pragma once

#include <cstdio>

// Sets `stream` (stdin or stdout) to pass its bytes as they are; POSIX
// streams always do.
void MakeBinary(FILE *stream);
