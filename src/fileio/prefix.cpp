// The prefix-driver table. Until driver libraries are reached, no name has a
// driver: every name takes the network or local route.
#include "fileio/prefix.h"

IoDriverEntry *FindIoDriver(FileObject *, const char16_t *) { return nullptr; }
