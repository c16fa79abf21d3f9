// The Windows C library opens the standard streams in text mode.
#include "os/binarystream.h"

#include <fcntl.h>
#include <io.h>

void MakeBinary(FILE *stream) { _setmode(_fileno(stream), _O_BINARY); }
