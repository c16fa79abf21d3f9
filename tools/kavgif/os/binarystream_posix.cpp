// POSIX streams carry bytes as they are: nothing to set.
#include "os/binarystream.h"

void MakeBinary(FILE *) {}
