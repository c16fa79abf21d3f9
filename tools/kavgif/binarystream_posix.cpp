// POSIX streams carry bytes as they are: nothing to set.
#include "binarystream.h"

void MakeBinary(FILE *) {}
